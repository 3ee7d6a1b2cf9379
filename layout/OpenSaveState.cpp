#include "layout/OpenSaveState.h"

#include "layout/FieldAccess.h"
#include "layout/NearestNames.h"
#include "savestate/HeldSignals.h"

#include <algorithm>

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

OpenSaveState::OpenSaveState(std::string name, SaveStateKind kind, bool onDisk, PartyRecord party)
    : name_(std::move(name)), kind_(kind), onDisk_(onDisk), party_(std::move(party)) {}

OpenSaveState OpenSaveState::OpenFile(const std::string& fileName, SaveStateKind kind) {
    BackupFolder folder = BackupFolder::OfTheEnvironment();
    // A save in place that was killed half-way is undone before anything reads the file.
    std::optional<std::string> undone =
        InContainer(kind) ? std::nullopt : folder.undoHalfDoneSave(fileName);
    std::optional<PartyRecord> party = ReadOneVersion(fileName, kind, EveryField());
    if (!party) {
        throw EFileChangedError("The file " + fileName +
                                " kept changing while it was being loaded");
    }
    OpenSaveState state(fileName, kind, true, std::move(*party));
    state.undone_ = std::move(undone);
    state.keepBackupsIn(std::move(folder));
    return state;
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
    OpenSaveState state{name, kind, false, ReadPartyOf(std::move(bytes), name, kind)};
    state.saved_ = state.bytes();
    return state;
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
    for (std::size_t i = 0; i < plan.size(); ++i) {
        const ShownEdit& edit = plan[i];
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

PreparedChange OpenSaveState::prepare(const FieldWrite& write) const {
    return preparedOf({write}, RequiredSpan::WrittenFields);
}

// The state's bytes with the writes made, read again as the pages would show them.
PreparedChange OpenSaveState::preparedOf(std::vector<FieldWrite> writes,
                                         RequiredSpan required) const {
    PreparedChange change{std::move(writes), {}, bytes(), required, bytes(), {}, {}};
    if (!onDisk_ && !InContainer(kind_) && required == RequiredSpan::CharacterBlocks) {
        // A save of the pages over bytes requires what a save of the file requires of it.
        const ByteSpan blocks = CharacterBlocksSpan(kind_);
        RequireSpansInside({&blocks, 1}, static_cast<long long>(bytes().size()), name_);
    }
    if (change.writes.empty()) {
        return change;
    }
    WrittenState written = WithWritesMade(bytes(), name_, kind_, change.writes);
    change.bytes = std::move(written.bytes);
    change.inPlace = std::move(written.inPlace);
    const OpenSaveState after(name_, kind_, false, std::move(written.party));
    for (const FieldWrite& write : change.writes) {
        const std::string before = shown(write.character, write.field).text;
        const std::string now = after.shown(write.character, write.field).text;
        if (before != now) {
            change.changes.push_back({write.character, write.field, before, now});
        }
    }
    change.after = after.party_;
    return change;
}

void OpenSaveState::requirePreparedOnThis(const PreparedChange& change) const {
    if (change.from != bytes()) {
        throw EFileChangedError("The change to " + name_ +
                                " was worked out on another version of it; work it out again");
    }
}

void OpenSaveState::commit(const PreparedChange& change) {
    requirePreparedOnThis(change);
    if (onDisk_) {
        writeToFile(change);
    } else if (!change.writes.empty()) {
        takeChange(change);
    }
}

// The state holds what the change worked out, without reading it again.
void OpenSaveState::takeChange(const PreparedChange& change) {
    party_ = change.after;
    party_.loadedFile = change.bytes;
}

const Bytes& OpenSaveState::savedBytes() const {
    return onDisk_ ? bytes() : saved_;
}

void OpenSaveState::requireUnchanged(const Bytes& heldNow) const {
    RequireBytesUnchanged(name_, heldNow, savedBytes());
}

void OpenSaveState::written(const PreparedChange& change) {
    requirePreparedOnThis(change);
    if (!change.writes.empty()) {
        takeChange(change);
    }
    saved_ = change.bytes;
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

std::vector<Change> ChangesOfRestoring(const OpenSaveState& now, const OpenSaveState& backup) {
    return ShownDifferences(now, backup);
}

std::vector<Backup> OpenSaveState::backups() const {
    return backups_ ? backups_->of(name_) : std::vector<Backup>{};
}

OpenSaveState OpenSaveState::openBackup(const Backup& backup) const {
    if (!backups_) {
        throw EFOpenError(backup.path, "no backups are kept of " + name_);
    }
    return OpenBytes(backup.path, kind_, backups_->bytesOf(backup, LargestStateFile));
}

namespace {

// The backup a write keeps before its first byte: it counts once the write is done, and goes
// again when the write fails, so that a refused save leaves the backups as they were.
class BackupOfAWrite {
public:
    BackupOfAWrite(const std::optional<BackupFolder>& folder, const std::string& state,
                   const Bytes& bytes, bool wanted)
        : folder_(wanted ? folder : std::nullopt), state_(state), bytes_(bytes) {}
    BackupOfAWrite(const BackupOfAWrite&) = delete;
    BackupOfAWrite& operator=(const BackupOfAWrite&) = delete;
    ~BackupOfAWrite() {
        if (kept_ && !done_) {
            folder_->discard(*kept_);
        }
    }
    void keep() {
        if (folder_ && !kept_) {
            kept_ = folder_->keep(state_, bytes_);
        }
    }
    // True when a backup was kept.
    bool done() {
        done_ = true;
        if (kept_) {
            folder_->settle(state_);
        }
        return kept_.has_value();
    }

private:
    std::optional<BackupFolder> folder_;
    const std::string& state_;
    const Bytes& bytes_;
    std::optional<Backup> kept_;
    bool done_ = false;
};

// The journal of a save in place lasts as long as the save: a save killed half-way leaves it.
class JournalOfAWrite {
public:
    JournalOfAWrite(const std::optional<BackupFolder>& folder, const std::string& state)
        : folder_(folder), state_(state) {}
    JournalOfAWrite(const JournalOfAWrite&) = delete;
    JournalOfAWrite& operator=(const JournalOfAWrite&) = delete;
    ~JournalOfAWrite() {
        if (begun_) {
            folder_->endJournal(state_);
        }
    }
    // Without backups, a folder that cannot take the journal leaves the save without one: the
    // player chose to keep nothing there.
    void begin(const Bytes& before, std::span<const ByteSpan> spans, bool required) {
        if (!folder_) {
            return;
        }
        try {
            folder_->beginJournal(state_, VersionOf(state_), before, spans);
            begun_ = true;
        } catch (const EBackupError&) {
            if (required) {
                throw;
            }
        }
    }

private:
    const std::optional<BackupFolder>& folder_;
    const std::string& state_;
    bool begun_ = false;
};

} // namespace

void OpenSaveState::restore(const Backup& backup) {
    if (!onDisk_) {
        throw EFOpenError(name_, "a state held in memory has no backups");
    }
    if (!backups_) {
        throw EFOpenError(backup.path, "no backups are kept of " + name_);
    }
    Bytes restored = backups_->bytesOf(backup, LargestStateFile);
    ReadPartyOf(restored, backup.path, kind_); // refuses what is no state of the kind
    {
        // The state as it is now is kept, whatever was kept before.
        const HeldSignals held;
        BackupOfAWrite kept(backups_, name_, bytes(), true);
        ReplaceWholeFile(name_, bytes(), restored, [&] { kept.keep(); });
        backupKept_ = kept.done() || backupKept_;
    }
    std::optional<PartyRecord> now = ReadOneVersion(name_, kind_, EveryField());
    if (!now || now->loadedFile != restored) {
        showWhatTheFileHolds();
        throw EWrittenOverError(name_);
    }
    party_ = std::move(*now);
}

void OpenSaveState::keepBackupsIn(std::optional<BackupFolder> folder) {
    if (folder) {
        journals_ = folder;
    }
    backups_ = std::move(folder);
}

void OpenSaveState::requireWritable() const {
    if (onDisk_) {
        RequireWritable(name_);
    }
}

// Nothing to write still asks whether the file is what was opened, so that a save never reports
// success over another program's change. The bytes stored are the change's, checked, written and
// read back once by the storage.
void OpenSaveState::writeToFile(const PreparedChange& change) {
    if (change.writes.empty()) {
        RequireFileUnchanged(name_, bytes());
        return;
    }
    try {
        const HeldSignals held;
        BackupOfAWrite kept(backups_, name_, bytes(), !backupKept_);
        JournalOfAWrite journal(journals_, name_);
        if (InContainer(kind_)) {
            ReplaceWholeFile(name_, bytes(), change.bytes, [&] { kept.keep(); });
        } else {
            ChangeInPlace(name_, bytes(), RequiredSpans(kind_, change.writes, change.required),
                          change.inPlace, [&] {
                              kept.keep();
                              journal.begin(bytes(), WrittenSpans(kind_, change.writes),
                                            backups_.has_value());
                          });
        }
        backupKept_ = kept.done() || backupKept_;
    } catch (const EWrittenOverError&) {
        showWhatTheFileHolds();
        throw;
    }
    // A file replaced whole is read back here, once it holds the replacement under its name; a
    // file changed in place was read back under the write's locks. Another program's save since
    // is taken as it is where it kept every value of this one.
    if (InContainer(kind_)) {
        Bytes now = ReadWholeFile(name_, LargestStateFile);
        if (now != change.bytes) {
            party_ = ReadPartyOf(std::move(now), name_, kind_);
            if (!HoldsEveryWrite(party_, change.writes)) {
                throw EWrittenOverError(name_);
            }
            return;
        }
    }
    takeChange(change);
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
