#pragma once

// The journal of a save in place: the file as it was and as the save makes it, on the disk before
// the save's first byte and gone only once the file holds the change on the disk, so that a save
// stopped half-way (killed, or a power cut) is undone by the next open of the file.
//
// It lies beside the state (".party.st0.vzjournal", in the folder of the file the name leads to),
// so that it travels with a memory card and is found wherever the card is mounted again; where
// that folder cannot be written, in the backups folder. It is recognised by what it holds, never
// by where the file was or which inode it had: it is played back only on a file that every byte
// of shows one of its two versions, and a journal that cannot be read, is damaged or does not fit
// the file is kept, and the open says so.

#include "layout/Backups.h"
#include "savestate/Bytes.h"
#include "savestate/Folder.h"

#include <optional>
#include <string>

// A journal begun before a save's first byte; end() once the file holds what the save wrote (or,
// after a failure, what it held before) on the disk.
class SaveJournal {
public:
    // Writes the journal of a change of the file from before to after: flushed, named, its
    // folder flushed. Beside the file; where that folder cannot be written, in backups (when
    // there is one). None where it can be kept nowhere and required is false; EBackupError,
    // nothing written, where it is required.
    static std::optional<SaveJournal> Begin(const std::string& state, const Bytes& before,
                                            const Bytes& after,
                                            const std::optional<BackupFolder>& backups,
                                            bool required);
    // Removes the journal and flushes its folder: until then the next open would undo the save.
    // EFlushError where the disk does not confirm it, so that the save is not reported done.
    void end() const;

private:
    SaveJournal(HeldFolder folder, std::string name, std::string state)
        : folder_(std::move(folder)), name_(std::move(name)), state_(std::move(state)) {}
    HeldFolder folder_;
    std::string name_;
    std::string state_;
};

// Before anything reads the file: a journal left by a save of it that was stopped half-way is
// judged and, where the file shows a mix of its two versions, the old one is put back under the
// file's locks. What was done or found, in the player's words; none where there was no journal
// or nothing to say. Where a mix cannot be put back now (the file cannot be written, the disk
// does not confirm it), the open is refused with that reason (EFOpenError), the journal kept.
std::optional<std::string> PlayBackJournal(const std::string& state,
                                           const std::optional<BackupFolder>& backups);

// The journal's bytes, and what they say: for the tests of damaged journals and for the tools
// that look at one.
Bytes JournalBytes(const std::string& state, const Bytes& before, const Bytes& after);
// The name of a state's journal beside it.
std::string JournalNameBeside(const std::string& state);
