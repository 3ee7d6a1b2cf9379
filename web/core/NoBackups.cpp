// The page keeps no backups of its own: the browser hands it bytes, not files, and the player
// keeps the state as it was opened with "Download the state as it was opened".

#include "layout/Backups.h"

std::optional<BackupFolder> BackupFolder::OfTheEnvironment() {
    return std::nullopt;
}

Backup BackupFolder::keep(const std::string& state, const std::vector<std::uint8_t>&) const {
    throw EBackupError("Cannot keep a backup of " + state + ": the page keeps no files");
}

std::vector<Backup> BackupFolder::of(const std::string&) const {
    return {};
}
