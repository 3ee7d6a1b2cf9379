#pragma once

// Where an open save state's bytes are kept and how a change reaches them: a file of the machine
// (read one version under its locks, replaced whole or changed in place), or bytes held for a
// face that writes them itself (a browser's file). The open save state asks its storage; no face
// asks how a state is kept. Beyond storing, a storage may have one of two roles, and only the
// one that has it answers for it: a file keeps backups, held bytes are written by their face.

#include "layout/Backups.h"
#include "layout/Party.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

struct PreparedChange;

// The backups of a state kept on the machine.
class BackupKeeper {
public:
    virtual ~BackupKeeper() = default;
    // Where the backups go from the next save on; none to go without.
    virtual void keepBackupsIn(std::optional<BackupFolder> folder) = 0;
    virtual std::vector<Backup> backups(const std::string& name) const = 0;
    // A backup's bytes, read without following a link planted among them.
    virtual Bytes backupBytes(const Backup& backup, const std::string& name) const = 0;
};

// Bytes held for a face that writes them itself: what they were at the open or the last
// written, and the face's word that it wrote new ones.
class BytesAFaceWrites {
public:
    virtual ~BytesAFaceWrites() = default;
    virtual const Bytes& saved() const = 0;
    virtual void written(const Bytes& bytes) = 0;
};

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

    // Its roles, where it has them.
    virtual BackupKeeper* backupKeeper() { return nullptr; }
    virtual const BackupKeeper* backupKeeper() const { return nullptr; }
    virtual BytesAFaceWrites* bytesAFaceWrites() { return nullptr; }
    virtual const BytesAFaceWrites* bytesAFaceWrites() const { return nullptr; }
};

// The bytes of a state held in memory; the face writes them, then says so.
std::unique_ptr<StateStorage> HeldBytesStorage(Bytes saved);
// A file of the machine; its backups and journals in the folder.
std::unique_ptr<StateStorage> FileStorage(std::optional<BackupFolder> folder);
