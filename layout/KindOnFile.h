#pragma once

// How a file of the machine is read and changed, as its kind's write strategy asks: today's
// states read whole, rebuilt and put in the file's place; the states of 2001 read field by field
// and changed in place under one hold of the file's locks, journalled while the change runs. The
// file's reads and its storage ask this; nothing else reads the strategy.

#include "layout/Backups.h"
#include "layout/Party.h"

#include <functional>
#include <optional>
#include <span>
#include <string>

struct PreparedChange;

// What a write asks of the storage around its bytes, in the order of a save's steps
// (layout/FileStorage.cpp).
struct WriteSteps {
    // Keeps the backup: once the file is known to hold what was read, before its first byte.
    std::function<void()> keepBackup;
    // Begins the journal of a change written over the file itself, from what it holds to what
    // it will hold, before its first byte.
    std::function<void(const Bytes& before, const Bytes& after)> beginJournal;
    // Ends the journal, the file's locks still held, once the file holds the change on the disk.
    std::function<void()> endJournal;
};

class KindOnFile {
public:
    KindOnFile() = default;
    KindOnFile(const KindOnFile&) = delete;
    KindOnFile& operator=(const KindOnFile&) = delete;
    virtual ~KindOnFile() = default;

    virtual PartyRecord readParty(const std::string& fileName, SaveStateKind kind,
                                  const FieldSelection& fields) const = 0;
    // Writes the change over held, the file checked to hold held under its locks first.
    virtual void write(const std::string& name, SaveStateKind kind, const Bytes& held,
                       const PreparedChange& change, const WriteSteps& steps) const = 0;
    // Puts bytes of a state of the kind whole in the place of held, as a restore does.
    static void ReplaceWhole(const std::string& name, const Bytes& held, const Bytes& bytes,
                             const WriteSteps& steps);
    // None when the file holds the change now; else the party it holds, another program's save
    // since that kept every value written (EWrittenOverError where it lost one).
    virtual std::optional<PartyRecord> readBack(const std::string& name, SaveStateKind kind,
                                                const PreparedChange& change) const = 0;
};

const KindOnFile& OnFileOf(SaveStateKind kind);
