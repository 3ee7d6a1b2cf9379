#include "layout/Backups.h"

#include "layout/BackupNames.h"
#include "savestate/Folder.h"
#include "savestate/Paths.h"

#include <algorithm>
#include <cerrno>
#include <map>

namespace {

constexpr int PlacingAttempts = 16;

std::string CannotKeepWords(const std::string& state, const std::string& folder,
                            const std::string& why) {
    return "Cannot keep the state as it was before saving " + state + " in " + folder + ": " + why +
           "; nothing was written (vazode --no-backup saves without a backup)";
}

bool Inside(const std::string& path, const std::string& folder) {
    return path == folder ||
           (path.starts_with(folder) && (folder.back() == '/' || path[folder.size()] == '/'));
}

std::vector<FolderEntry> FilesOf(const HeldFolder& folder) {
    int error = 0;
    std::optional<std::vector<FolderEntry>> found = folder.files(error);
    if (!found) {
        throw EBackupError("Cannot read the backups folder " + folder.path() + ": " +
                           OpenFailureReason(error));
    }
    return *std::move(found);
}

// Newest first: by the number of the write, and among the first editions' by their time.
bool Newer(const Backup& a, const Backup& b) {
    return a.number != b.number ? a.number > b.number : a.time > b.time;
}

std::vector<Backup> BackupsIn(const HeldFolder& folder) {
    std::vector<Backup> found;
    for (const FolderEntry& file : FilesOf(folder)) {
        // An empty file is the place a write on a file system without links took; no state is
        // empty.
        if (const std::optional<BackupName> name = ParseBackupName(file.name);
            name && file.info.st_size > 0) {
            found.push_back({folder.pathOf(file.name), file.name, ShownStamp(name->stamp),
                             static_cast<std::uintmax_t>(file.info.st_size), name->number});
        }
    }
    std::sort(found.begin(), found.end(), Newer);
    return found;
}

// Temporaries and places of writes that were killed before they ended: never backups.
void RemoveLeftOvers(const HeldFolder& folder) {
    folder.sweep(BackupTemporaryStart);
    for (const FolderEntry& file : FilesOf(folder)) {
        if (file.info.st_size == 0 && ParseBackupName(file.name)) {
            folder.removeIfLeftOver(file.name);
        }
    }
}

} // namespace

BackupFolder BackupFolder::OfTheEnvironment() {
    BackupFolder folder;
    const std::string home = HomeFolder();
    if (std::string stateHome = FolderFromEnvironment("XDG_STATE_HOME"); !stateHome.empty()) {
        folder.base_ = std::move(stateHome);
        folder.below_ = {"velmora-vazode", "backups"};
    } else if (!home.empty()) {
        folder.base_ = home;
        folder.below_ = {".local", "state", "velmora-vazode", "backups"};
    } else {
        folder.path_ = "~/.local/state/velmora-vazode/backups";
        folder.unusable_ = "no home folder is known (HOME is not set, and the system names none "
                           "for this user); set HOME or XDG_STATE_HOME";
        return folder;
    }
    folder.own_ = 2;
    if (!home.empty() && Inside(folder.base_, home)) {
        folder.home_ = home;
    }
    folder.path_ = OwnFolderPlace{folder.base_, folder.below_, folder.own_, folder.home_}.path();
    return folder;
}

BackupFolder::BackupFolder(const std::string& path)
    : base_(FolderOf(path)), below_{LastPartOf(path)}, own_(1), path_(path) {}

std::optional<HeldFolder> BackupFolder::hold(bool make, const std::string& state) const {
    const auto refuse = [&](const std::string& why) {
        return EBackupError(make ? CannotKeepWords(state, path_, why)
                                 : "Cannot read the backups folder " + path_ + ": " + why);
    };
    if (!unusable_.empty()) {
        throw refuse(unusable_);
    }
    std::string why;
    std::optional<HeldFolder> folder = HoldOwnFolder({base_, below_, own_, home_}, make, why);
    if (!why.empty()) {
        throw refuse(why);
    }
    return folder;
}

// The backup is on the disk, under a name of its own, before the first byte of the state
// changes: its bytes flushed, its name placed without replacing another's, the folder flushed.
Backup BackupFolder::keep(const std::string& state, const Bytes& bytes) const {
    const HeldFolder folder = *hold(true, state);
    const auto cannot = [&](int error) {
        return EBackupError(CannotKeepWords(state, path_, WriteFailureReason(error)));
    };
    RemoveLeftOvers(folder);
    const Temporary temporary = folder.writtenTemporary(BackupTemporaryStart, bytes);
    if (temporary.error != 0) {
        throw cannot(temporary.error);
    }
    const std::string group = GroupOf(state);
    for (int attempt = 0; attempt < PlacingAttempts; ++attempt) {
        std::uint64_t number = 1;
        for (const Backup& backup : BackupsIn(folder)) {
            number = std::max(number, backup.number + 1);
        }
        const std::string stamp = StampNow();
        const std::string name = BackupNameOf(group, number, stamp);
        int error = 0;
        switch (folder.place(temporary.name, name, error)) {
        case Placing::Done:
            return {folder.pathOf(name), name, ShownStamp(stamp), bytes.size(), number};
        case Placing::NameTaken: // another save took the number: the next one
            continue;
        case Placing::Failed:
            folder.forget(temporary.name);
            throw cannot(error);
        }
    }
    folder.forget(temporary.name);
    throw EBackupError(CannotKeepWords(state, path_, "other saves keep taking its name"));
}

void BackupFolder::discard(const Backup& backup) const {
    try {
        if (const std::optional<HeldFolder> folder = hold(false, backup.path)) {
            folder->remove(backup.name);
        }
    } catch (const EVelmoraError&) {
        // The failure of the write is the one to report.
    }
}

// The newest of each state are kept; beyond the bound in all the oldest go, first those of the
// state just saved (its newest stays whatever its size), then those of any state.
void BackupFolder::settle(const std::string& state) const {
    try {
        const std::optional<HeldFolder> folder = hold(false, state);
        if (!folder) {
            return;
        }
        std::map<std::string, std::size_t> keptOfGroup;
        std::vector<std::pair<Backup, std::string>> kept; // newest first, with its group
        std::uintmax_t keptInAll = 0;
        bool letGoAny = false;
        for (const Backup& backup : BackupsIn(*folder)) {
            const std::string group = ParseBackupName(backup.name)->group;
            if (++keptOfGroup[group] > BackupsKeptOfEachState) {
                folder->forget(backup.name);
                letGoAny = true;
            } else {
                kept.emplace_back(backup, group);
                keptInAll += backup.size;
            }
        }
        const std::string own = GroupOf(state);
        const auto letGo = [&](bool ownOnly) {
            for (auto at = kept.end(); at != kept.begin() && keptInAll > BackupsKeptInAll;) {
                --at;
                const bool newestOfOwn =
                    at->second == own &&
                    std::none_of(kept.begin(), at, [&](const auto& k) { return k.second == own; });
                if ((ownOnly && at->second != own) || newestOfOwn || at == kept.begin()) {
                    continue;
                }
                folder->forget(at->first.name);
                letGoAny = true;
                keptInAll -= at->first.size;
                at = kept.erase(at);
            }
        };
        letGo(true);
        letGo(false);
        if (letGoAny) {
            folder->flush(); // a backup that comes back is let go by the next save
        }
    } catch (const EVelmoraError&) {
        // The save is done; a backup too many is let go by the next one.
    }
}

std::vector<Backup> BackupFolder::of(const std::string& state) const {
    const std::optional<HeldFolder> folder = hold(false, state);
    if (!folder) {
        return {};
    }
    const std::string group = GroupOf(state);
    std::vector<Backup> backups;
    for (Backup& backup : BackupsIn(*folder)) {
        if (ParseBackupName(backup.name)->group == group) {
            backups.push_back(std::move(backup));
        }
    }
    return backups;
}

Bytes BackupFolder::bytesOf(const Backup& backup, std::size_t largest) const {
    const std::optional<HeldFolder> folder = hold(false, backup.path);
    if (!folder) {
        throw EFOpenError(backup.path, "no such file");
    }
    int error = 0;
    std::uintmax_t size = 0;
    std::optional<Bytes> bytes = folder->read(backup.name, largest, error, size);
    if (bytes) {
        return *std::move(bytes);
    }
    switch (error) {
    case ELOOP:
        throw EFOpenError(backup.path, "it is a symbolic link");
    case ENXIO:
        throw EFOpenError(backup.path, "it is not a regular file");
    case EFBIG:
        throw EFormatError::LargerThanAnyState(backup.path, size);
    case ENODATA:
        throw EReadError("Cannot read file " + backup.path + ": it ended early");
    default:
        break;
    }
    throw EFOpenError(backup.path, OpenFailureReason(error));
}
