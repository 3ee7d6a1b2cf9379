#pragma once

// The state as it was before the editor first wrote it, kept so that the player can take a save
// back: one file a backup, in a folder of the player's own
// ($XDG_STATE_HOME/velmora-vazode/backups, ~/.local/state/… when that is unset), named by the
// state's file name, a short hash of its full path, the number of the write and the time. The
// newest backups of each state and a bounded amount in all are kept, the oldest going first; the
// number, never the clock, says which is newest.
//
// Where the folder beside a state cannot be written, the journal of a save in place is kept here
// instead (layout/Journal.h).

#include "savestate/Bytes.h"
#include "savestate/Errors.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class HeldFolder;

inline constexpr std::size_t BackupsKeptOfEachState = 10;
inline constexpr std::uintmax_t BackupsKeptInAll = 50ull * 1024 * 1024;

// A backup could not be kept, or the folder cannot be used; nothing of the state was written.
class EBackupError : public EWriteError {
public:
    using EWriteError::EWriteError;
};

struct Backup {
    std::string path; // as messages name it; read through the folder, never by this path
    std::string name; // in the folder
    std::string time; // UTC, as "2026-12-17 14:15:02.123": shown, not what orders them
    std::uintmax_t size = 0;
    std::uint64_t number = 0; // the order of writing, higher is newer; 0 for the first editions'
};

class BackupFolder {
public:
    // The folder of the player's environment. Where there is no usable one (no home folder known,
    // neither in the environment nor in the password database) every use fails, saying so.
    static BackupFolder OfTheEnvironment();
    // A folder named outright, made inside a folder that must already be the player's own.
    explicit BackupFolder(const std::string& path);

    const std::string& path() const { return path_; }

    // Keeps bytes as the newest backup of the state; nothing is let go yet. EBackupError, naming
    // the state, the folder and why, when it cannot be kept.
    Backup keep(const std::string& state, const std::vector<std::uint8_t>& bytes) const;
    // Once the write the backup was kept for is done: the oldest beyond the bounds go, the state's
    // own first.
    void settle(const std::string& state) const;
    // The write failed: its backup goes again, so that the backups are as they were.
    void discard(const Backup& backup) const;

    // The state's backups, the newest first; EBackupError when the folder cannot be read.
    std::vector<Backup> of(const std::string& state) const;
    // A backup's bytes, opened without following a link (EFOpenError, EFormatError when larger
    // than any state).
    std::vector<std::uint8_t> bytesOf(const Backup& backup, std::size_t largest) const;

    // The folder held, made where it is missing and make is set; none where it is not there.
    // EBackupError, naming the part of the path and why, where it cannot be used.
    std::optional<HeldFolder> hold(bool make, const std::string& state) const;

private:
    BackupFolder() = default;

    std::string base_;               // as named: the player's own, links followed
    std::vector<std::string> below_; // opened without following links, made where missing
    std::size_t own_ = 0;            // of below_, the last ones are the editor's: 0700
    std::string home_;     // the folders from base_ up to this one must be the player's too
    std::string unusable_; // why there is no folder, where there is none
    std::string path_;
};
