#pragma once

// The state as it was before the editor first wrote it, kept so that the player can take a save
// back: one file a backup, in a folder of the player's own
// ($XDG_STATE_HOME/velmora-vazode/backups, ~/.local/state/… when that is unset), named by the
// state's file name, a short hash of its full path and the time. The newest backups of each state
// and a bounded amount in all are kept, the oldest going first.

#include "savestate/Errors.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

inline constexpr std::size_t BackupsKeptOfEachState = 10;
inline constexpr std::uintmax_t BackupsKeptInAll = 50ull * 1024 * 1024;

// A backup could not be kept; nothing of the state was written.
class EBackupError : public EWriteError {
public:
    using EWriteError::EWriteError;
};

struct Backup {
    std::string path;
    std::string time; // UTC, as "2026-12-17 14:15:02.123"
    std::uintmax_t size = 0;
};

class BackupFolder {
public:
    // The folder of the player's environment; none where neither XDG_STATE_HOME nor HOME is set.
    static std::optional<BackupFolder> OfTheEnvironment();
    explicit BackupFolder(std::string path) : path_(std::move(path)) {}

    const std::string& path() const { return path_; }

    // Keeps bytes as the newest backup of the state, and lets the oldest go beyond the bounds.
    // EBackupError, naming the state, the folder and why, when it cannot be kept.
    Backup keep(const std::string& state, const std::vector<std::uint8_t>& bytes) const;
    // The state's backups, the newest first.
    std::vector<Backup> of(const std::string& state) const;

private:
    void prune() const;

    std::string path_;
};
