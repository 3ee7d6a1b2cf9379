#pragma once

// Where an open save state's bytes are kept and how a change reaches them: a file of the machine
// (read one version under its locks, replaced whole or changed in place, its backups kept), or
// bytes held for a face that writes them itself (a browser's file). The open save state asks its
// storage; no face asks how a state is kept.

#include "layout/Backups.h"
#include "layout/Party.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

struct PreparedChange;

class StateStorage {
public:
    StateStorage() = default;
    StateStorage(const StateStorage&) = delete;
    StateStorage& operator=(const StateStorage&) = delete;
    virtual ~StateStorage() = default;

    // What the storage requires of the state's image before a change is worked out on it, beyond
    // what its store checks itself: the spans the change requires inside it.
    virtual void requireBeforeWorkingOut(const std::string& name,
                                         std::span<const ByteSpan> required,
                                         std::size_t imageSize) const = 0;
    // Stores a change worked out on held (a change without writes stores nothing, but a file
    // must still hold what was read). None when the storage holds the change's bytes now; else
    // the party it holds, another program's version that kept every value written. Throws
    // EWrittenOverError when what it holds lost a value written.
    virtual std::optional<PartyRecord> store(const std::string& name, SaveStateKind kind,
                                             const Bytes& held, const PreparedChange& change) = 0;
    // What the storage holds now where one version of it can be read; none when it cannot.
    virtual std::optional<PartyRecord> holdsNow(const std::string& name,
                                                SaveStateKind kind) const = 0;
    // Whether a change could be stored now (EFOpenError saying why not).
    virtual void requireWritable(const std::string& name) const = 0;

    // For a face that writes the bytes itself: what they were at the open or the last written.
    virtual const Bytes& saved(const Bytes& held) const = 0;
    virtual void written(const Bytes& bytes) = 0;

    virtual void keepBackupsIn(std::optional<BackupFolder> folder) = 0;
    virtual std::vector<Backup> backups(const std::string& name) const = 0;
    virtual Bytes backupBytes(const Backup& backup, const std::string& name) const = 0;
    // Puts the backup (a state of the kind, else EFormatError) in the place of held, held kept
    // first; the party the storage holds then.
    virtual PartyRecord restore(const std::string& name, SaveStateKind kind, const Bytes& held,
                                const Backup& backup) = 0;
};

// The bytes of a state held in memory; the face writes them, then says so.
std::unique_ptr<StateStorage> HeldBytesStorage(Bytes saved);
// A file of the machine; its backups and journals in the folder.
std::unique_ptr<StateStorage> FileStorage(std::optional<BackupFolder> folder);
