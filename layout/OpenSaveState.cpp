#include "layout/OpenSaveState.h"

#include "layout/FieldAccess.h"

#include <algorithm>

EValueRefused::EValueRefused(const ShownEdit& refused, const std::string& reason)
    : EConvertError(reason), edit(refused), why(reason) {}

namespace {

// The position of the entry an edit names: the one a list box shows when its name is the text,
// else the first entry of that name; -1 for a text that is no entry.
int EntryPosition(const ShownEdit& edit) {
    const auto entries = EntriesOf(edit.field);
    if (edit.entry && *edit.entry >= 0 && static_cast<std::size_t>(*edit.entry) < entries.size() &&
        entries[static_cast<std::size_t>(*edit.entry)] == edit.text) {
        return *edit.entry;
    }
    const auto found = std::find(entries.begin(), entries.end(), edit.text);
    return found == entries.end() ? -1 : static_cast<int>(found - entries.begin());
}

// The value rules for one edit: what it stores, or why it cannot be stored.
StoredValue StoredOf(const ShownEdit& edit) {
    switch (InfoOf(edit.field).shown) {
    case Shown::Text:
        return StoredName(edit.text, true);
    case Shown::ListEntry: {
        const int position = EntryPosition(edit);
        const bool selected = edit.entry ? *edit.entry >= 0 : position >= 0;
        return StoredEntry(edit.field, edit.text, position, selected);
    }
    case Shown::Row:
        if (SameLetters(edit.text, "front") || SameLetters(edit.text, "back")) {
            return StoredValue::Stored(StoredRow(SameLetters(edit.text, "front")));
        }
        return StoredValue::Refused("'" + edit.text + "' is no row: front or back");
    case Shown::Decimal:
    case Shown::PlusOne:
        break;
    }
    return StoredNumber(edit.field, edit.text);
}

// A plan from outside (a page's script) may name any number.
const CharacterRecord& CharacterOf(const PartyRecord& party, int character) {
    if (character < 1 || character > CharacterCount) {
        throw ERangeError("There is no character " + std::to_string(character) +
                          "; the characters are 1 to " + std::to_string(CharacterCount));
    }
    return party.characters[static_cast<std::size_t>(character - 1)];
}

int StoredNow(const PartyRecord& party, int character, Field field) {
    const auto& numbers =
        InfoOf(field).region == Region::Party ? party.party : CharacterOf(party, character).numbers;
    return numbers.at(field);
}

// The first edit that the rules refuse, among those that skip does not pass over.
template <typename Skip>
std::optional<Refusal> FirstRefusal(std::span<const ShownEdit> plan, Skip skip) {
    for (std::size_t i = 0; i < plan.size(); ++i) {
        if (skip(plan[i])) {
            continue;
        }
        const StoredValue stored = StoredOf(plan[i]);
        if (stored.outcome == StoredValue::Outcome::Refuse) {
            return Refusal{i, stored.refusal};
        }
    }
    return std::nullopt;
}

} // namespace

OpenSaveState::OpenSaveState(std::string name, SaveStateKind kind, bool onDisk, PartyRecord party)
    : name_(std::move(name)), kind_(kind), onDisk_(onDisk), party_(std::move(party)) {}

OpenSaveState OpenSaveState::OpenFile(const std::string& fileName, SaveStateKind kind) {
    std::optional<PartyRecord> party = ReadOneVersion(fileName, kind, EveryField());
    if (!party) {
        throw EFileChangedError("The file " + fileName +
                                " kept changing while it was being loaded");
    }
    return {fileName, kind, true, std::move(*party)};
}

void OpenSaveState::RequireStateSize(const std::string& name, std::uint64_t size) {
    if (size > LargestStateFile) {
        throw EFormatError(name + " is larger than any save state (" + std::to_string(size) +
                           " bytes)");
    }
}

OpenSaveState OpenSaveState::OpenBytes(const std::string& name, SaveStateKind kind, Bytes bytes) {
    RequireStateSize(name, bytes.size());
    RequireOfKind(name, bytes, kind);
    return {name, kind, false, ReadPartyOf(std::move(bytes), name, kind)};
}

ShownField OpenSaveState::shown(int character, Field field) const {
    if (field == Field::Name) {
        return {CharacterOf(party_, character).name};
    }
    const int stored = StoredNow(party_, character, field);
    switch (InfoOf(field).shown) {
    case Shown::ListEntry: {
        const int entry = ShownEntry(field, stored);
        return {entry < 0 ? std::string() : std::string(EntriesOf(field)[std::size_t(entry)]),
                entry};
    }
    case Shown::Row:
        return {ShowsBackRow(stored) ? "back" : "front"};
    case Shown::Text:
    case Shown::Decimal:
    case Shown::PlusOne:
        break;
    }
    return {ShownNumber(field, stored)};
}

std::optional<Refusal> OpenSaveState::RefusalOf(std::span<const ShownEdit> plan) {
    return FirstRefusal(plan, [](const ShownEdit&) { return false; });
}

// An edit that gives a field the text it shows changes nothing, whatever the rules would say of
// the text (a name of the two-letter glyph shows more letters than its bytes), so that bytes the
// pages cannot show as they are (the second "Soft" of the item list, a row byte the game does not
// know, blanks of another code than the codec's) survive a save unchanged.
bool OpenSaveState::showsAlready(const ShownEdit& edit) const {
    const ShownField now = shown(edit.character, edit.field);
    switch (InfoOf(edit.field).shown) {
    case Shown::Text:
        return now.text == NameAsStored(edit.text);
    case Shown::Row:
        return SameLetters(now.text, edit.text);
    case Shown::ListEntry:
    case Shown::Decimal:
    case Shown::PlusOne:
        break;
    }
    return now.text == edit.text;
}

std::optional<Refusal> OpenSaveState::refusalOf(std::span<const ShownEdit> plan) const {
    return FirstRefusal(plan, [this](const ShownEdit& edit) { return showsAlready(edit); });
}

std::vector<FieldWrite> OpenSaveState::writesOf(std::span<const ShownEdit> plan) const {
    if (const std::optional<Refusal> refusal = refusalOf(plan)) {
        throw EValueRefused(plan[refusal->index], refusal->why);
    }
    std::vector<FieldWrite> writes;
    for (const ShownEdit& edit : plan) {
        if (showsAlready(edit)) {
            continue;
        }
        const StoredValue stored = StoredOf(edit);
        // A number typed otherwise than shown ("042") may still be the one stored.
        const Shown shown = InfoOf(edit.field).shown;
        const bool sameNumber = (shown == Shown::Decimal || shown == Shown::PlusOne) &&
                                StoredNow(party_, edit.character, edit.field) == stored.value;
        if (stored.outcome == StoredValue::Outcome::Store && !sameNumber) {
            writes.push_back({edit.character, edit.field, stored.value, edit.text});
        }
    }
    return writes;
}

std::size_t OpenSaveState::apply(std::span<const ShownEdit> plan, RequiredSpan required) {
    const std::vector<FieldWrite> writes = writesOf(plan);
    write(writes, required);
    return writes.size();
}

void OpenSaveState::store(const FieldWrite& stored) {
    write({&stored, 1}, RequiredSpan::WrittenFields);
}

std::vector<Change> OpenSaveState::changesOf(std::span<const ShownEdit> plan) const {
    return changesOfWrites(writesOf(plan));
}

std::vector<Change> OpenSaveState::changesOf(const FieldWrite& write) const {
    return changesOfWrites({&write, 1});
}

void OpenSaveState::requireWritable() const {
    if (onDisk_) {
        RequireWritable(name_);
    }
}

std::vector<Change> OpenSaveState::changesOfWrites(std::span<const FieldWrite> writes) const {
    const OpenSaveState after(name_, kind_, false,
                              ReadPartyOf(WithWrites(bytes(), name_, kind_, writes), name_, kind_));
    std::vector<Change> changes;
    for (const FieldWrite& write : writes) {
        const std::string before = shown(write.character, write.field).text;
        const std::string now = after.shown(write.character, write.field).text;
        if (before != now) {
            changes.push_back({write.character, write.field, before, now});
        }
    }
    return changes;
}

void OpenSaveState::write(std::span<const FieldWrite> writes, RequiredSpan required) {
    if (onDisk_) {
        writeToFile(writes, required);
    } else {
        writeInMemory(writes);
    }
}

void OpenSaveState::writeInMemory(std::span<const FieldWrite> writes) {
    if (!writes.empty()) {
        party_ = ReadPartyOf(WithWrites(bytes(), name_, kind_, writes), name_, kind_);
    }
}

// Nothing to write still asks whether the file is what was opened, so that a save never reports
// success over another program's change.
void OpenSaveState::writeToFile(std::span<const FieldWrite> writes, RequiredSpan required) {
    if (writes.empty()) {
        RequireFileUnchanged(name_, bytes());
        return;
    }
    try {
        StoreWrites(name_, kind_, bytes(), writes, required);
    } catch (const EWrittenOverError&) {
        showWhatTheFileHolds();
        throw;
    }
    std::optional<PartyRecord> written = ReadOneVersion(name_, kind_, EveryField());
    if (!written) {
        throw EWrittenOverError(name_);
    }
    party_ = std::move(*written);
    if (!HoldsEveryWrite(party_, writes)) {
        throw EWrittenOverError(name_);
    }
}

// After another program wrote the file during a save: what it holds now, where one version of it
// can be read; else what was opened, as it was.
void OpenSaveState::showWhatTheFileHolds() {
    try {
        if (std::optional<PartyRecord> now = ReadOneVersion(name_, kind_, EveryField())) {
            party_ = std::move(*now);
        }
    } catch (const EVelmoraError&) {
        // The save's own failure is the one to report.
    }
}
