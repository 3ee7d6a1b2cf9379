#include "layout/OpenSaveState.h"

#include "layout/FieldAccess.h"
#include "layout/NearestNames.h"
#include "layout/StateStorage.h"

#include <algorithm>
#include <set>
#include <stdexcept>

namespace {

// The position of the entry an edit names: the one a list box shows when its name is the text,
// else the first entry of that name, else of the one name it reads as with letter case and
// trailing blanks aside ("ninja" is Ninja, "Sight" item 254's "Sight "); -1 for no entry.
int EntryPosition(const ShownEdit& edit) {
    const auto entries = EntriesOf(edit.field);
    if (edit.entry && *edit.entry >= 0 && static_cast<std::size_t>(*edit.entry) < entries.size() &&
        entries[static_cast<std::size_t>(*edit.entry)] == edit.text) {
        return *edit.entry;
    }
    const std::optional<std::string_view> meant =
        edit.text.empty() ? std::nullopt : EntryMeant(edit.text, entries);
    const auto found = std::find(entries.begin(), entries.end(), meant.value_or(edit.text));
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
        throw ERangeError::NoCharacter(std::to_string(character), CharacterCount);
    }
    return party.characters[static_cast<std::size_t>(character - 1)];
}

int StoredNow(const PartyRecord& party, int character, Field field) {
    const auto& numbers =
        InfoOf(field).region == Region::Party ? party.party : CharacterOf(party, character).numbers;
    return numbers.at(field);
}

} // namespace

OpenSaveState::OpenSaveState(std::string name, SaveStateKind kind,
                             std::unique_ptr<StateStorage> storage, PartyRecord party)
    : name_(std::move(name)), kind_(kind), storage_(std::move(storage)), party_(std::move(party)) {}

OpenSaveState::OpenSaveState(OpenSaveState&&) noexcept = default;
OpenSaveState& OpenSaveState::operator=(OpenSaveState&&) noexcept = default;
OpenSaveState::~OpenSaveState() = default;

void OpenSaveState::RequireStateSize(const std::string& name, std::uint64_t size) {
    if (size > LargestStateFile) {
        throw EFormatError::LargerThanAnyState(name, size);
    }
}

OpenSaveState OpenSaveState::OpenWith(const std::string& name, SaveStateKind kind, Bytes bytes,
                                      std::unique_ptr<StateStorage> storage) {
    RequireStateSize(name, bytes.size());
    RequireOfKind(name, bytes, kind);
    return {name, kind, std::move(storage), ReadPartyOf(std::move(bytes), name, kind)};
}

OpenSaveState OpenSaveState::OpenBytes(const std::string& name, SaveStateKind kind, Bytes bytes) {
    std::unique_ptr<StateStorage> storage = HeldBytesStorage(bytes);
    return OpenWith(name, kind, std::move(bytes), std::move(storage));
}

ShownField OpenSaveState::shown(int character, Field field) const {
    return ShownIn(party_, character, field);
}

ShownField ShownIn(const PartyRecord& party, int character, Field field) {
    if (field == Field::Name) {
        return {CharacterOf(party, character).name};
    }
    const int stored = StoredNow(party, character, field);
    switch (InfoOf(field).shown) {
    case Shown::ListEntry: {
        const int entry = ShownEntry(field, stored);
        return {entry < 0 ? std::string() : std::string(EntriesOf(field)[std::size_t(entry)]),
                entry, stored};
    }
    case Shown::Row:
        return {ShowsBackRow(stored) ? "back" : "front", -1, stored};
    case Shown::Text:
    case Shown::Decimal:
    case Shown::PlusOne:
        break;
    }
    return {ShownNumber(field, stored), -1, stored};
}

// An edit that gives a field the text it shows changes nothing, whatever the rules would say of
// the text (a name of the two-letter glyph shows more letters than its bytes), so that bytes the
// pages cannot show as they are (the second "Soft" of the item list, a row byte the game does not
// know, blanks of another code than the codec's) survive a save unchanged. An entry chosen by its
// position is a change when it is another entry of the same name (the second "Soft" chosen where
// the first is stored).
bool OpenSaveState::showsAlready(const ShownEdit& edit) const {
    const ShownField now = shown(edit.character, edit.field);
    switch (InfoOf(edit.field).shown) {
    case Shown::Text:
        return now.text == NameAsStored(edit.text);
    case Shown::Row:
        return SameLetters(now.text, edit.text);
    case Shown::ListEntry:
        if (edit.entry && *edit.entry >= 0 && now.text == edit.text) {
            return EntryPosition(edit) == now.entry;
        }
        break;
    case Shown::Decimal:
    case Shown::PlusOne:
        break;
    }
    return now.text == edit.text;
}

// One walk over the plan: the first edit the rules refuse is the answer; else the writes of the
// edits that change what a field shows.
std::variant<Refusal, PreparedChange> OpenSaveState::prepare(std::span<const ShownEdit> plan,
                                                             RequiredSpan required) const {
    std::vector<FieldWrite> writes;
    std::set<std::pair<int, Field>> given;
    for (std::size_t i = 0; i < plan.size(); ++i) {
        const ShownEdit& edit = plan[i];
        // Which of two values would count is no face's to guess.
        const int owner = InfoOf(edit.field).region == Region::Party ? 1 : edit.character;
        if (!given.insert({owner, edit.field}).second) {
            return Refusal{i, edit.character, edit.field, "the field is assigned more than once"};
        }
        if (showsAlready(edit)) {
            continue;
        }
        const StoredValue stored = StoredOf(edit);
        if (stored.outcome == StoredValue::Outcome::Refuse) {
            return Refusal{i, edit.character, edit.field, stored.refusal};
        }
        // A number typed otherwise than shown ("042") may still be the one stored.
        const Shown shown = InfoOf(edit.field).shown;
        const bool sameNumber = (shown == Shown::Decimal || shown == Shown::PlusOne) &&
                                StoredNow(party_, edit.character, edit.field) == stored.value;
        if (stored.outcome == StoredValue::Outcome::Store && !sameNumber) {
            writes.push_back({edit.character, edit.field, stored.value, edit.text});
        }
    }
    return preparedOf(std::move(writes), required);
}

// A value the field stores already is no write, so that nothing is rebuilt or stored for it.
PreparedChange OpenSaveState::prepare(const FieldWrite& write) const {
    std::vector<FieldWrite> writes;
    if (InfoOf(write.field).encoding == Encoding::Text ||
        StoredNow(party_, write.character, write.field) != write.value) {
        writes.push_back(write);
    }
    return preparedOf(std::move(writes), RequiredSpan::WrittenFields);
}

// The state's bytes with the writes made, read again as the pages would show them.
PreparedChange OpenSaveState::preparedOf(std::vector<FieldWrite> writes,
                                         RequiredSpan required) const {
    PreparedChange change{std::move(writes), {}, bytes(), required, bytes(), {}, {}};
    storage_->requireBeforeWorkingOut(name_, RequiredSpans(kind_, change.writes, required),
                                      party_.imageSize);
    if (change.writes.empty()) {
        return change;
    }
    WrittenState written = WithWritesMade(bytes(), name_, kind_, change.writes);
    change.bytes = std::move(written.bytes);
    change.inPlace = std::move(written.inPlace);
    const PartyRecord& after = written.party;
    for (const FieldWrite& write : change.writes) {
        const std::string before = shown(write.character, write.field).text;
        const std::string now = ShownIn(after, write.character, write.field).text;
        if (before != now) {
            change.changes.push_back({write.character, write.field, before, now});
        }
    }
    change.after = std::move(written.party);
    return change;
}

void OpenSaveState::requirePreparedOnThis(const PreparedChange& change) const {
    if (change.from != bytes()) {
        throw EFileChangedError("The change to " + name_ +
                                " was worked out on another version of it; work it out again");
    }
}

// The storage checks, writes and reads back; the state then holds the change, or what another
// program saved since where it kept every value written.
void OpenSaveState::commit(const PreparedChange& change) {
    requirePreparedOnThis(change);
    std::optional<PartyRecord> holds;
    try {
        holds = storage_->store(name_, kind_, bytes(), change);
    } catch (const EWrittenOverError&) {
        showWhatTheStorageHolds();
        throw;
    }
    if (holds) {
        party_ = std::move(*holds);
    } else if (!change.writes.empty() || change.restore) {
        takeChange(change);
    }
}

// The state holds what the change worked out, without reading it again.
void OpenSaveState::takeChange(const PreparedChange& change) {
    party_ = change.after;
    party_.loadedFile = change.bytes;
}

const Bytes& OpenSaveState::savedBytes() const {
    const BytesAFaceWrites* face = storage_->bytesAFaceWrites();
    return face != nullptr ? face->saved() : bytes();
}

void OpenSaveState::requireUnchanged(const Bytes& heldNow) const {
    RequireBytesUnchanged(name_, heldNow, savedBytes());
}

void OpenSaveState::written(const PreparedChange& change) {
    requirePreparedOnThis(change);
    BytesAFaceWrites* face = storage_->bytesAFaceWrites();
    if (face == nullptr) {
        throw std::logic_error("a file is written by its own store, not by a face");
    }
    face->written(change.bytes);
    if (!change.writes.empty()) {
        takeChange(change);
    }
}

std::vector<Change> ShownDifferences(const OpenSaveState& from, const OpenSaveState& to) {
    std::vector<Change> differences;
    const auto compare = [&](int character, Field field) {
        const std::string before = from.shown(character, field).text;
        const std::string after = to.shown(character, field).text;
        if (before != after) {
            differences.push_back({character, field, before, after});
        }
    };
    for (const Field field : EveryField().party) {
        compare(1, field);
    }
    for (int n = 1; n <= CharacterCount; ++n) {
        for (const Field field : EveryField().character) {
            compare(n, field);
        }
    }
    return differences;
}

std::vector<Backup> OpenSaveState::backups() const {
    const BackupKeeper* keeper = storage_->backupKeeper();
    return keeper != nullptr ? keeper->backups(name_) : std::vector<Backup>{};
}

const BackupKeeper& OpenSaveState::keeperOf(const Backup& backup) const {
    const BackupKeeper* keeper = storage_->backupKeeper();
    if (keeper == nullptr) {
        throw EFOpenError(backup.path, "no backups are kept of " + name_);
    }
    return *keeper;
}

OpenSaveState OpenSaveState::openBackup(const Backup& backup) const {
    return OpenBytes(backup.path, kind_, keeperOf(backup).backupBytes(backup, name_));
}

PreparedChange OpenSaveState::prepareRestore(const Backup& backup) const {
    const OpenSaveState restored = openBackup(backup); // refuses what is no state of the kind
    PreparedChange change{{},
                          ShownDifferences(*this, restored),
                          restored.bytes(),
                          RequiredSpan::WrittenFields,
                          bytes(),
                          restored.party(),
                          {},
                          true};
    return change;
}

void OpenSaveState::keepBackupsIn(std::optional<BackupFolder> folder) {
    if (BackupKeeper* keeper = storage_->backupKeeper()) {
        keeper->keepBackupsIn(std::move(folder));
    }
}

void OpenSaveState::requireWritable() const {
    storage_->requireWritable(name_);
}

// After another program wrote the file during a save: what it holds now, where one version of it
// can be read; else what was opened, as it was.
void OpenSaveState::showWhatTheStorageHolds() {
    if (std::optional<PartyRecord> now = storage_->holdsNow(name_, kind_)) {
        party_ = std::move(*now);
    }
}
