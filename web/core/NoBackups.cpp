// The page keeps no backups of its own: the browser hands it bytes, not files, and the player
// keeps the state as it was opened with "Download the state as it was opened".

#include "layout/Backups.h"

namespace {

[[noreturn]] void NoFiles(const std::string& state) {
    throw EBackupError("Cannot keep a backup of " + state + ": the page keeps no files");
}

} // namespace

BackupFolder BackupFolder::OfTheEnvironment() {
    return BackupFolder(std::string());
}

BackupFolder::BackupFolder(const std::string& path) : path_(path) {}

Backup BackupFolder::keep(const std::string& state, const std::vector<std::uint8_t>&) const {
    NoFiles(state);
}

void BackupFolder::settle(const std::string&) const {}

void BackupFolder::discard(const Backup&) const {}

std::vector<Backup> BackupFolder::of(const std::string&) const {
    return {};
}

std::vector<std::uint8_t> BackupFolder::bytesOf(const Backup& backup, std::size_t) const {
    NoFiles(backup.path);
}

void BackupFolder::beginJournal(const std::string& state, const FileVersion&,
                                const std::vector<std::uint8_t>&, std::span<const ByteSpan>) const {
    NoFiles(state);
}

void BackupFolder::endJournal(const std::string&) const {}

std::optional<std::string> BackupFolder::undoHalfDoneSave(const std::string&) const {
    return std::nullopt;
}
