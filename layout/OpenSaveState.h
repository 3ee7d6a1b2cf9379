#pragma once

// One open save state: its name, its kind, the bytes it was opened from (and, for a kind that
// keeps the game's RAM inside a state of the emulator's own, that state taken apart), the party
// as the pages show it, and the one way to change it. Every face of the editor — the window, the
// command-line tool, a page in a browser — opens, shows and changes a save state through this,
// with the same rules and the same words.
//
// Over bytes held in memory (a browser's file) a change is made to those bytes, and the face
// writes them. Over a file, the kinds of 2001 are changed in place under one hold of the file's
// locks and today's kinds are rebuilt and replaced whole; either way the file must still hold
// what was opened, and every value written is read back.

#include "layout/Backups.h"
#include "layout/FieldTable.h"
#include "layout/Party.h"
#include "layout/ValueRules.h"
#include "savestate/FileVersion.h"

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

// A value as a page or a command line gives it: the text of a number or a name, the name of a
// list entry (with the position of the entry a list box shows, where it knows one, since a name
// can stand twice in a list), "front" or "back" for the row.
struct ShownEdit {
    int character; // 1 to 4; 1 for a party field
    Field field;
    std::string text;
    std::optional<int> entry = std::nullopt;
};

// What a field of the open state shows: its text, and for a list its entry (-1 for a byte
// beyond the list).
struct ShownField {
    std::string text;
    int entry = -1;
    int stored = 0; // the stored value: for a list also a byte beyond it; 0 for the name
};

// A field a plan or a quick action would change: what it shows now and what it would show.
struct Change {
    int character; // 1 for a party field
    Field field;
    std::string before;
    std::string after;
};

// The first edit of a plan that cannot be stored: which it is, its character and field, and why,
// in the player's words. Nothing was written.
struct Refusal {
    std::size_t index; // in the plan
    int character;
    Field field;
    std::string why;
};

// A plan checked and worked out, nothing written yet: each field it changes, with what it shows
// now and will show, and the state's whole bytes after it with the party they hold; for a kind
// changed in place also the bytes that differ. A commit stores exactly these.
struct PreparedChange {
    std::vector<FieldWrite> writes;
    std::vector<Change> changes;
    Bytes bytes;
    RequiredSpan required = RequiredSpan::WrittenFields;
    Bytes from;                      // the bytes it was worked out on
    PartyRecord after;               // the party bytes holds, once there are writes
    std::vector<ByteChange> inPlace; // a kind changed in place: what differs from from
    bool restore = false;            // a backup's bytes, written whole
};

class BackupKeeper;
class OpenSaveState;
class StateStorage;

// What a field of the party shows.
ShownField ShownIn(const PartyRecord& party, int character, Field field);

// The fields where two states show otherwise, in the table's order: before is what from shows,
// after what to shows. What putting a backup back would change, as the window's list and vazode
// backups tell it, is the differences from the state now to the backup.
std::vector<Change> ShownDifferences(const OpenSaveState& from, const OpenSaveState& to);

class OpenSaveState {
public:
    OpenSaveState(OpenSaveState&&) noexcept;
    OpenSaveState& operator=(OpenSaveState&&) noexcept;
    ~OpenSaveState();

    // Reads the file as the kind: refuses what plainly is not of it, takes one version of it.
    static OpenSaveState OpenFile(const std::string& fileName, SaveStateKind kind);
    // The same over bytes handed over whole (a browser's file): no file, no locks.
    static OpenSaveState OpenBytes(const std::string& name, SaveStateKind kind, Bytes bytes);
    // The same over bytes kept by a storage of the caller's (a test's, or a face's own).
    static OpenSaveState OpenWith(const std::string& name, SaveStateKind kind, Bytes bytes,
                                  std::unique_ptr<StateStorage> storage);
    // No save state of any kind is larger; one that is, is refused before it is read whole.
    static void RequireStateSize(const std::string& name, std::uint64_t size);
    // What a watcher of the open file asks of it: the version the file is now (none where it is
    // gone), and its bytes now as an open reads them, in one locked read of at most the largest
    // state (EFOpenError, EFormatError where it is larger).
    static FileVersion VersionOfFile(const std::string& name);
    static Bytes BytesOfFile(const std::string& name);

    const std::string& name() const { return name_; }
    SaveStateKind kind() const { return kind_; }
    // The state's bytes as opened or as last changed.
    const Bytes& bytes() const { return party_.loadedFile; }
    const PartyRecord& party() const { return party_; }
    ShownField shown(int character, Field field) const;

    // The one way to change the state: prepare, then commit what was prepared.
    //
    // prepare checks every edit by the value rules, where an edit that gives a field the text it
    // shows is no change and refused never, and works out the change; the first edit that
    // cannot be stored is the answer instead, as is a field given a second time. How much of the
    // file must exist is that of the pages' save (RequiredSpan::CharacterBlocks) or of just the
    // fields written. A quick action is a value in its stored form, never refused; one the field
    // stores already writes nothing. A field beyond the bytes, or a character that is none,
    // fails (ERangeError).
    std::variant<Refusal, PreparedChange>
    prepare(std::span<const ShownEdit> plan,
            RequiredSpan required = RequiredSpan::WrittenFields) const;
    PreparedChange prepare(const FieldWrite& write) const;

    // Over a file: the file must still hold what the state holds (EFileChangedError), the
    // change is stored, and every value read back (EWrittenOverError; the state then holds what
    // the file holds now). Over bytes in memory, the state takes the change at once; the face
    // writes it with its next save (below). A change prepared on other bytes than the state's
    // now is refused (EFileChangedError).
    void commit(const PreparedChange& change);

    // For a face that writes the file itself (a browser): the bytes the file held at the open or
    // at the last written(); before its write, the bytes it finds in the file must be those
    // (EFileChangedError); once the change is written, written() makes them the state's.
    const Bytes& savedBytes() const;
    void requireUnchanged(const Bytes& heldNow) const;
    void written(const PreparedChange& change);

    // Whether a change could be written now (EFOpenError saying why not); nothing is written.
    void requireWritable() const;

    // Over a file, the first commit that writes keeps the state as it was opened in the backup
    // folder first (EBackupError, nothing written, when it cannot); by default the player's
    // (BackupFolder::OfTheEnvironment), none to go without. The backup counts once the write is
    // done: a write that fails removes it again. A kind changed in place keeps its journal there
    // while it writes (in the player's folder without backups, where that can be used).
    void keepBackupsIn(std::optional<BackupFolder> folder);
    // The file's backups in the folder, the newest first; none without a folder.
    std::vector<Backup> backups() const;
    // The backup put back in the file's place, worked out as any change is: its bytes, which
    // must be a state of the kind (EFormatError), written whole, and every field it changes. A
    // commit of it keeps the state as it is now as a backup first, whatever was kept before; the
    // file must still hold what the state holds (EFileChangedError).
    PreparedChange prepareRestore(const Backup& backup) const;
    void restore(const Backup& backup) { commit(prepareRestore(backup)); }
    // A backup's bytes opened as a state of this kind, read from the backups folder without
    // following a link planted there; fails for a backup that is damaged, gone or no state of
    // the kind, in words naming it.
    OpenSaveState openBackup(const Backup& backup) const;

    // What the open had to do first: a save of the file that was stopped half-way (the editor
    // killed) undone from its journal, in the player's words; none when there was nothing to undo.
    const std::optional<std::string>& undone() const { return undone_; }

private:
    OpenSaveState(std::string name, SaveStateKind kind, std::unique_ptr<StateStorage> storage,
                  PartyRecord party);

    bool showsAlready(const ShownEdit& edit) const;
    const BackupKeeper& keeperOf(const Backup& backup) const;
    PreparedChange preparedOf(std::vector<FieldWrite> writes, RequiredSpan required) const;
    void requirePreparedOnThis(const PreparedChange& change) const;
    void takeChange(const PreparedChange& change);
    void showWhatTheStorageHolds();

    std::string name_;
    SaveStateKind kind_;
    std::unique_ptr<StateStorage> storage_; // the file, or the bytes a face writes itself
    PartyRecord party_;
    std::optional<std::string> undone_;
};
