// How a save reaches a file of the machine, in the same steps for the window, vazode and a
// restore; each step keeps an invariant that a power cut at any moment after it still holds.
//
// A save (or a restore, which is a save of the backup's bytes):
//  1. Hold the signals that ask the program to end (Ctrl+C, SIGTERM, SIGHUP) until the last step.
//  2. Open the file and take its locks; it must still hold what was read (else nothing is
//     written). A kind changed in place also requires its spans inside the file.
//  3. Keep the backup, on the first save since the open: every folder made on the way flushed
//     into its parent, the old bytes written to a locked temporary and flushed, placed under a
//     name of their own without replacing one, the folder flushed.
//     Invariant: from here the state as it was is on the disk, whatever the file holds.
//  4. For a change written over the file itself (a kind changed in place, or a replacement that
//     must keep the file's other names or its owner): begin the journal, the file as it was and
//     as it will be written to a locked temporary beside the file (or in the backups folder),
//     flushed, named, the folder flushed.
//     Invariant: from here any mix of old and new in the file is undone by the next open.
//  5. Write: in place, the bytes that change; or whole, to a temporary beside the file, flushed
//     and given the file's owner, mode and attributes, then swapped with the file in one step
//     and the folder flushed. The file's data is flushed before anything names it done.
//     Invariant: a replacement is whole or not made; a write in place is journalled.
//  6. Read back what was written: in place under the same locks; a replacement once it has the
//     name, where another program's save since is taken as it is if it kept every value written.
//  7. End the journal, the locks still held: removed, its folder flushed.
//     Invariant: the journal goes only once the file holds the change on the disk.
//  8. Let the locks and the signals go; let the oldest backups beyond the bounds go.
//
// A failure before step 5 writes nothing and takes the backup back. A write that fails in step 5
// puts the old bytes back and flushes them; the journal then ends. A flush that fails (EFlushError,
// at any step from 5 on) fails the save: the disk may hold either version, so the backup and the
// journal are kept for the next open to judge, and success is never reported.

#include "layout/FieldAccess.h"
#include "layout/FileReads.h"
#include "layout/Journal.h"
#include "layout/KindOnFile.h"
#include "layout/OpenSaveState.h"
#include "layout/StateStorage.h"
#include "savestate/Functions.h"
#include "savestate/HeldSignals.h"
#include "savestate/WholeFile.h"

namespace {

// The backup a write keeps before its first byte: it counts once the write is done, and goes
// again when the write fails before the file changed, so that a refused save leaves the backups
// as they were.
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
    // The file may hold the new state: the backup stays, and counts.
    void keepForTheNextOpen() { done_ = true; }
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

// The journal of a write over the file itself lasts until the file holds the change, or what it
// held before, on the disk; a save killed half-way, or whose flush failed, leaves it.
class JournalOfAWrite {
public:
    JournalOfAWrite(const std::optional<BackupFolder>& folder, const std::string& state,
                    bool required)
        : folder_(folder), state_(state), required_(required) {}
    JournalOfAWrite(const JournalOfAWrite&) = delete;
    JournalOfAWrite& operator=(const JournalOfAWrite&) = delete;
    // A write that failed and put the old bytes back on the disk: the journal has done its part.
    ~JournalOfAWrite() {
        try {
            end();
        } catch (const EVelmoraError&) {
            // The next open finds the file whole and lets the journal go.
        }
    }
    // Without backups, a state whose journal can be kept nowhere is saved without one: the
    // player chose to keep nothing of it.
    void begin(const Bytes& before, const Bytes& after) {
        journal_ = SaveJournal::Begin(state_, before, after, folder_, required_);
    }
    void end() {
        if (journal_) {
            const SaveJournal journal = std::move(*journal_);
            journal_.reset();
            journal.end();
        }
    }
    void keepForTheNextOpen() { journal_.reset(); }

private:
    const std::optional<BackupFolder>& folder_;
    const std::string& state_;
    bool required_;
    std::optional<SaveJournal> journal_;
};

} // namespace

namespace {

// A file of the machine: one version of it read under its locks, a change replaced whole or made
// in place under one hold of them, and read back; the state as it was opened kept as a backup
// before the first write, a save in place journalled while it runs.
class OnFile : public StateStorage, public BackupKeeper {
public:
    explicit OnFile(std::optional<BackupFolder> folder) { keepBackupsIn(std::move(folder)); }

    void requireBeforeWorkingOut(const std::string&, std::span<const ByteSpan>,
                                 std::size_t) const override {}

    // Nothing to write still asks whether the file is what was opened, so that a save never
    // reports success over another program's change. A restore keeps the state as it is now,
    // whatever was kept before, and writes the backup's bytes whole.
    std::optional<PartyRecord> store(const std::string& name, SaveStateKind kind, const Bytes& held,
                                     const PreparedChange& change) override {
        if (change.writes.empty() && !change.restore) {
            RequireFileUnchanged(name, held);
            return std::nullopt;
        }
        runSteps(name, held, change.restore || !backupKept_, [&](const WriteSteps& steps) {
            if (change.restore) {
                KindOnFile::ReplaceWhole(name, held, change.bytes, steps);
            } else {
                OnFileOf(kind).write(name, kind, held, change, steps);
            }
        });
        if (change.restore) {
            if (ReadWholeFile(name, LargestStateFile) != change.bytes) {
                throw EWrittenOverError(name);
            }
            return std::nullopt;
        }
        return OnFileOf(kind).readBack(name, kind, change);
    }

    std::optional<PartyRecord> holdsNow(const std::string& name,
                                        SaveStateKind kind) const override {
        try {
            return ReadOneVersion(name, kind, EveryField());
        } catch (const EVelmoraError&) {
            return std::nullopt;
        }
    }

    void requireWritable(const std::string& name) const override { RequireWritable(name); }

    BackupKeeper* backupKeeper() override { return this; }
    const BackupKeeper* backupKeeper() const override { return this; }

    void keepBackupsIn(std::optional<BackupFolder> folder) override {
        if (folder) {
            journals_ = folder;
        }
        backups_ = std::move(folder);
    }

    std::vector<Backup> backups(const std::string& name) const override {
        return backups_ ? backups_->of(name) : std::vector<Backup>{};
    }

    Bytes backupBytes(const Backup& backup, const std::string& name) const override {
        if (!backups_) {
            throw EFOpenError(backup.path, "no backups are kept of " + name);
        }
        return backups_->bytesOf(backup, LargestStateFile);
    }

private:
    // Steps 1, 3, 4, 7 and 8 around a write that does steps 2, 5 and 6.
    void runSteps(const std::string& name, const Bytes& held, bool backupWanted,
                  const std::function<void(const WriteSteps&)>& write) {
        const HeldSignals signalsWait;
        BackupOfAWrite kept(backups_, name, held, backupWanted);
        JournalOfAWrite journal(journals_, name, backups_.has_value());
        try {
            write({[&] { kept.keep(); },
                   [&](const Bytes& before, const Bytes& after) { journal.begin(before, after); },
                   [&] { journal.end(); }});
        } catch (const EFlushError&) {
            journal.keepForTheNextOpen();
            kept.keepForTheNextOpen();
            throw;
        }
        backupKept_ = kept.done() || backupKept_;
    }

    std::optional<BackupFolder> backups_;
    std::optional<BackupFolder> journals_;
    bool backupKept_ = false; // since the open: the state as it was opened is kept
};

} // namespace

std::unique_ptr<StateStorage> FileStorage(std::optional<BackupFolder> folder) {
    return std::make_unique<OnFile>(std::move(folder));
}
