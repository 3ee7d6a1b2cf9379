#include "layout/FieldAccess.h"
#include "layout/KindOnFile.h"
#include "layout/OpenSaveState.h"
#include "layout/StateStorage.h"
#include "savestate/HeldSignals.h"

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

namespace {

// A file of the machine: one version of it read under its locks, a change replaced whole or made
// in place under one hold of them, and read back; the state as it was opened kept as a backup
// before the first write, a save in place journalled while it runs.
class OnFile : public StateStorage {
public:
    explicit OnFile(std::optional<BackupFolder> folder) { keepBackupsIn(std::move(folder)); }

    void requireBeforeWorkingOut(const std::string&, std::span<const ByteSpan>,
                                 std::size_t) const override {}

    // Nothing to write still asks whether the file is what was opened, so that a save never
    // reports success over another program's change.
    std::optional<PartyRecord> store(const std::string& name, SaveStateKind kind, const Bytes& held,
                                     const PreparedChange& change) override {
        if (change.writes.empty()) {
            RequireFileUnchanged(name, held);
            return std::nullopt;
        }
        {
            const HeldSignals signalsWait;
            BackupOfAWrite kept(backups_, name, held, !backupKept_);
            JournalOfAWrite journal(journals_, name);
            OnFileOf(kind).write(name, kind, held, change,
                                 {[&] { kept.keep(); },
                                  [&](std::span<const ByteSpan> written) {
                                      journal.begin(held, written, backups_.has_value());
                                  }});
            backupKept_ = kept.done() || backupKept_;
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

    const Bytes& saved(const Bytes& held) const override { return held; }
    void written(const Bytes&) override {
        throw std::logic_error("a file is written by its own store, not by a face");
    }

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

    // Through the whole-file replacement; the state as it is now is kept, whatever was kept
    // before.
    PartyRecord restore(const std::string& name, SaveStateKind kind, const Bytes& held,
                        const Backup& backup) override {
        Bytes restored = backupBytes(backup, name);
        ReadPartyOf(restored, backup.path, kind); // refuses what is no state of the kind
        {
            const HeldSignals signalsWait;
            BackupOfAWrite kept(backups_, name, held, true);
            const WholeFileReplacement replacement(name, held);
            kept.keep();
            replacement.replaceWith(restored);
            backupKept_ = kept.done() || backupKept_;
        }
        std::optional<PartyRecord> now = ReadOneVersion(name, kind, EveryField());
        if (!now || now->loadedFile != restored) {
            throw EWrittenOverError(name);
        }
        return std::move(*now);
    }

private:
    std::optional<BackupFolder> backups_;
    std::optional<BackupFolder> journals_;
    bool backupKept_ = false; // since the open: the state as it was opened is kept
};

} // namespace

std::unique_ptr<StateStorage> FileStorage(std::optional<BackupFolder> folder) {
    return std::make_unique<OnFile>(std::move(folder));
}

OpenSaveState OpenSaveState::OpenFile(const std::string& fileName, SaveStateKind kind) {
    BackupFolder folder = BackupFolder::OfTheEnvironment();
    // A save in place that was killed half-way is undone before anything reads the file.
    std::optional<std::string> undone = OnFileOf(kind).undoHalfDoneSave(folder, fileName);
    std::optional<PartyRecord> party = ReadOneVersion(fileName, kind, EveryField());
    if (!party) {
        throw EFileChangedError("The file " + fileName +
                                " kept changing while it was being loaded");
    }
    OpenSaveState state(fileName, kind, FileStorage(std::move(folder)), std::move(*party));
    state.undone_ = std::move(undone);
    return state;
}
