#include "layout/Backups.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <memory>
#include <pwd.h>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

constexpr char Separator = '~';
constexpr std::size_t HashLength = 8;
constexpr std::size_t NumberLength = 12;
constexpr std::size_t TimeLength = 19; // 20261217T141502123Z
// The state's file name in a backup's name is cut to this many bytes, so that a name near the
// system's longest still leaves room for the hash, the number and the time.
constexpr std::size_t ReadableLength = 96;
constexpr std::string_view TemporaryStart = ".velmora-new-";
constexpr std::string_view JournalEnd = "journal";
constexpr int PlacingAttempts = 16;

std::string FolderOf(const std::string& path) {
    const std::size_t end = path.find_last_not_of('/');
    if (end == std::string::npos) {
        return "/";
    }
    const std::size_t slash = path.rfind('/', end);
    if (slash == std::string::npos) {
        return ".";
    }
    const std::size_t last = path.find_last_not_of('/', slash);
    return last == std::string::npos ? std::string("/") : path.substr(0, last + 1);
}

// "/home/ann/" as "/home/ann", so that the walk up the folders meets it.
std::string WithoutTrailingSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

std::string LastPartOf(const std::string& path) {
    const std::size_t end = path.find_last_not_of('/');
    if (end == std::string::npos) {
        return path;
    }
    const std::size_t slash = path.rfind('/', end);
    return path.substr(slash == std::string::npos ? 0 : slash + 1,
                       end - (slash == std::string::npos ? 0 : slash + 1) + 1);
}

// The state's full path, so that two slots of one name in two folders keep apart: the folder
// followed to where it is, the name as given.
std::string FullPathOf(const std::string& state) {
    const std::unique_ptr<char, decltype(&std::free)> folder(
        ::realpath(FolderOf(state).c_str(), nullptr), &std::free);
    const std::string name = LastPartOf(state);
    if (folder) {
        return std::string(folder.get()) + (std::string_view(folder.get()) == "/" ? "" : "/") +
               name;
    }
    if (!state.empty() && state.front() == '/') {
        return state;
    }
    std::string working(4096, '\0');
    return ::getcwd(working.data(), working.size()) != nullptr
               ? std::string(working.c_str()) + "/" + state
               : state;
}

// The file name cut to a bound, never inside a character of UTF-8.
std::string ReadableOf(const std::string& name) {
    if (name.size() <= ReadableLength) {
        return name;
    }
    std::size_t cut = ReadableLength;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) {
        --cut;
    }
    return name.substr(0, cut);
}

// "party.fc0~1a2b3c4d~": the start of every name of one state's backups and of its journal.
std::string GroupOf(const std::string& state) {
    return ReadableOf(LastPartOf(state)) + Separator + ShortHash(FullPathOf(state)) + Separator;
}

std::string TimeNow() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
        1000;
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%dT%H%M%S", &utc);
    char stamp[40];
    std::snprintf(stamp, sizeof stamp, "%s%03dZ", text, static_cast<int>(millis));
    return stamp;
}

// "20261217T141502123Z" as "2026-12-17 14:15:02.123".
std::string Readable(const std::string& stamp) {
    return stamp.substr(0, 4) + "-" + stamp.substr(4, 2) + "-" + stamp.substr(6, 2) + " " +
           stamp.substr(9, 2) + ":" + stamp.substr(11, 2) + ":" + stamp.substr(13, 2) + "." +
           stamp.substr(15, 3);
}

bool AllDigits(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A backup's name taken apart: "GROUP NUMBER~TIME", or, as the first editions named them,
// "GROUP TIME".
struct Name {
    std::string group;
    std::uint64_t number = 0;
    std::string stamp;
};

std::optional<Name> ParseName(const std::string& name) {
    if (name.size() < TimeLength + HashLength + 3 || name.back() != 'Z' ||
        name[name.size() - TimeLength - 1] != Separator ||
        !AllDigits(name.substr(name.size() - TimeLength, 8))) {
        return std::nullopt;
    }
    const std::string stamp = name.substr(name.size() - TimeLength);
    const std::string before = name.substr(0, name.size() - TimeLength);
    const std::size_t numbered = NumberLength + 1;
    if (before.size() > numbered + 1 &&
        AllDigits(std::string_view(before).substr(before.size() - numbered, NumberLength)) &&
        before[before.size() - numbered - 1] == Separator) {
        return Name{before.substr(0, before.size() - numbered),
                    std::stoull(before.substr(before.size() - numbered, NumberLength)), stamp};
    }
    return Name{before, 0, stamp};
}

// Newest first: by the number of the write, and among the first editions' by their time.
bool Newer(const Backup& a, const Backup& b) {
    return a.number != b.number ? a.number > b.number : a.time > b.time;
}

std::string CannotKeepWords(const std::string& state, const std::string& folder,
                            const std::string& why) {
    return "Cannot keep the state as it was before saving " + state + " in " + folder + ": " + why +
           "; nothing was written (vazode --no-backup saves without a backup)";
}

std::string HomeFolder() {
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') {
        return WithoutTrailingSlash(home);
    }
    // cron, a service, env -i: the password database knows the home all the same.
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
        found != nullptr && found->pw_dir != nullptr && found->pw_dir[0] == '/') {
        return WithoutTrailingSlash(found->pw_dir);
    }
    return {};
}

bool Inside(const std::string& path, const std::string& folder) {
    return path == folder ||
           (path.starts_with(folder) && (folder.back() == '/' || path[folder.size()] == '/'));
}

// A new file is the player's alone from its first moment.
UniqueFd OpenBelow(int folder, const std::string& name, int flags) {
    return UniqueFd(::openat(folder, name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, 0600));
}

void FlushFolder(int folder) {
    ::fsync(folder);
}

std::string RandomName() {
    std::random_device random;
    char hex[17];
    std::snprintf(hex, sizeof hex, "%08x%08x", random(), random());
    return std::string(TemporaryStart) + hex;
}

// Every byte of bytes into a new file of the folder under a temporary name, locked while it
// lives, flushed; the name, or the errno that stopped it.
struct Temporary {
    std::string name;
    UniqueFd fd;
    int error = 0;
};

// A new file under a temporary name, locked. Another save's sweep may take it in the moment
// between its making and its lock, as what a killed write left; then it is made again.
Temporary LockedTemporary(int folder) {
    constexpr int Attempts = 8;
    Temporary temporary;
    for (int attempt = 0; attempt < Attempts; ++attempt) {
        temporary.name = RandomName();
        temporary.fd = OpenBelow(folder, temporary.name, O_WRONLY | O_CREAT | O_EXCL);
        if (temporary.fd.get() < 0) {
            temporary.error = errno;
            if (temporary.error != EEXIST) { // a name of another: once more
                return temporary;
            }
            continue;
        }
        struct stat info {};
        if (::flock(temporary.fd.get(), LOCK_EX) != 0 || ::fstat(temporary.fd.get(), &info) != 0) {
            temporary.error = errno;
            ::unlinkat(folder, temporary.name.c_str(), 0);
            return temporary;
        }
        if (info.st_nlink > 0) {
            temporary.error = 0;
            return temporary;
        }
        temporary.error = ENOENT;
    }
    return temporary;
}

Temporary WriteTemporary(int folder, std::span<const std::uint8_t> bytes) {
    Temporary temporary = LockedTemporary(folder);
    if (temporary.error != 0) {
        return temporary;
    }
    if (::fchmod(temporary.fd.get(), 0600) != 0) {
        temporary.error = errno;
    } else if (const int error = WriteFully(temporary.fd.get(), bytes, 0); error != 0) {
        temporary.error = error;
    } else if (::fsync(temporary.fd.get()) != 0) {
        temporary.error = errno;
    }
    if (temporary.error != 0) {
        ::unlinkat(folder, temporary.name.c_str(), 0);
    }
    return temporary;
}

enum class Placed { Done, NameTaken, Failed };

bool NoLinksHere(int error) {
    return error == EPERM || error == EOPNOTSUPP || error == ENOSYS || error == EMLINK ||
           error == EXDEV;
}

// The temporary takes the name only where none is: by a second link where the file system has
// links, else by a rename that replaces nothing, else (FAT, exFAT through FUSE) by a rename over
// an empty file made for the purpose, which no other writer can have made.
Placed PlaceUnderNewName(int folder, const std::string& temporary, const std::string& name,
                         int& error) {
    if (::linkat(folder, temporary.c_str(), folder, name.c_str(), 0) == 0) {
        ::unlinkat(folder, temporary.c_str(), 0);
        return Placed::Done;
    }
    error = errno;
    if (error == EEXIST) {
        return Placed::NameTaken;
    }
    if (!NoLinksHere(error)) {
        return Placed::Failed;
    }
    if (::renameat2(folder, temporary.c_str(), folder, name.c_str(), RENAME_NOREPLACE) == 0) {
        return Placed::Done;
    }
    error = errno;
    if (error == EEXIST) {
        return Placed::NameTaken;
    }
    if (error != EINVAL && error != ENOSYS && error != EOPNOTSUPP) {
        return Placed::Failed;
    }
    const UniqueFd reserved = OpenBelow(folder, name, O_WRONLY | O_CREAT | O_EXCL);
    if (reserved.get() < 0) {
        error = errno;
        return error == EEXIST ? Placed::NameTaken : Placed::Failed;
    }
    ::flock(reserved.get(), LOCK_EX);
    if (::renameat(folder, temporary.c_str(), folder, name.c_str()) != 0) {
        error = errno;
        ::unlinkat(folder, name.c_str(), 0);
        return Placed::Failed;
    }
    return Placed::Done;
}

struct Entry {
    std::string name;
    struct stat info;
};

// The folder's entries that are files of their own: a link or anything else planted there is
// neither listed nor followed.
std::optional<std::vector<Entry>> FilesIn(int folder, int& error) {
    const int copy = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
    DIR* opened = copy < 0 ? nullptr : ::fdopendir(copy);
    if (opened == nullptr) {
        error = errno;
        if (copy >= 0) {
            ::close(copy);
        }
        return std::nullopt;
    }
    const std::unique_ptr<DIR, int (*)(DIR*)> entries(opened, ::closedir);
    ::rewinddir(entries.get());
    std::vector<Entry> files;
    errno = 0;
    while (const dirent* entry = ::readdir(entries.get())) {
        Entry file{entry->d_name, {}};
        if (::fstatat(folder, entry->d_name, &file.info, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(file.info.st_mode)) {
            files.push_back(std::move(file));
        }
        errno = 0;
    }
    if (errno != 0) {
        error = errno;
        return std::nullopt;
    }
    return files;
}

// A file of the folder that no writer holds any more: what a killed write left. It goes while
// its lock is held, so that no writer can take it up between the look and the removal.
void RemoveIfLeftOver(int folder, const std::string& name) {
    const UniqueFd left = OpenBelow(folder, name, O_RDONLY | O_NONBLOCK);
    if (left.get() >= 0 && ::flock(left.get(), LOCK_EX | LOCK_NB) == 0) {
        ::unlinkat(folder, name.c_str(), 0);
    }
}

} // namespace

// An open hold on the folder, reached from its base without following a link below it.
class BackupFolder::Held {
public:
    Held(UniqueFd fd, std::string path) : fd_(std::move(fd)), path_(std::move(path)) {}
    int fd() const { return fd_.get(); }
    const std::string& path() const { return path_; }

    std::vector<Entry> files() const {
        int error = 0;
        std::optional<std::vector<Entry>> found = FilesIn(fd(), error);
        if (!found) {
            throw EBackupError("Cannot read the backups folder " + path_ + ": " +
                               OpenFailureReason(error));
        }
        return *std::move(found);
    }

    std::vector<Backup> backups() const {
        std::vector<Backup> found;
        for (const Entry& file : files()) {
            // An empty file is the place a write on a file system without links took; no state
            // is empty.
            if (const std::optional<Name> name = ParseName(file.name);
                name && file.info.st_size > 0) {
                found.push_back({path_ + "/" + file.name, file.name, Readable(name->stamp),
                                 static_cast<std::uintmax_t>(file.info.st_size), name->number});
            }
        }
        std::sort(found.begin(), found.end(), Newer);
        return found;
    }

    // Temporaries and places of writes that were killed before they ended: never backups.
    void removeLeftOvers() const {
        for (const Entry& file : files()) {
            const bool temporary = file.name.starts_with(TemporaryStart);
            const bool emptyPlace = file.info.st_size == 0 && ParseName(file.name);
            if (temporary || emptyPlace) {
                RemoveIfLeftOver(fd(), file.name);
            }
        }
    }

    void remove(const std::string& name) const { ::unlinkat(fd(), name.c_str(), 0); }

private:
    UniqueFd fd_;
    std::string path_;
};

BackupFolder BackupFolder::OfTheEnvironment() {
    BackupFolder folder;
    const std::string home = HomeFolder();
    const char* stateHome = std::getenv("XDG_STATE_HOME");
    if (stateHome != nullptr && stateHome[0] == '/') {
        folder.base_ = WithoutTrailingSlash(stateHome);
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
    folder.path_ = folder.base_;
    for (const std::string& part : folder.below_) {
        folder.path_ += (folder.path_.back() == '/' ? "" : "/") + part;
    }
    return folder;
}

BackupFolder::BackupFolder(const std::string& path)
    : base_(FolderOf(path)), below_{LastPartOf(path)}, own_(1), path_(path) {}

namespace {

// The folders the backups lie in, up to the home folder: another user's, or one that every user
// may write, could have the backups replaced, read or planted under the player's name. A file
// system that keeps no modes (FAT and exFAT of memory cards, NTFS) shows every folder writable
// by all; what its mount allows is all there is, so there only the owner counts. Without
// modesKnown, only the owners are asked: where modes mean something is not known yet.
std::optional<std::string> Untrusted(const std::string& base, const std::string& home,
                                     bool modesKnown, std::optional<dev_t> modesNotKept) {
    std::string folder = base;
    for (;;) {
        struct stat info {};
        if (::stat(folder.c_str(), &info) == 0) {
            if (info.st_uid != ::geteuid()) {
                return folder + " belongs to another user";
            }
            if (modesKnown && (info.st_mode & S_IWOTH) != 0 && info.st_dev != modesNotKept) {
                return folder + " may be written by every user";
            }
        } else if (errno != ENOENT) {
            return folder + ": " + OpenFailureReason(errno);
        }
        if (home.empty() || folder == home || folder == "/") {
            return std::nullopt;
        }
        folder = FolderOf(folder);
    }
}

// The editor's own folder is for the player alone; where the file system keeps no modes, the
// change does not take, and its device is one whose modes say nothing.
std::optional<dev_t> OwnFolderMode(int folder, const std::string& path, bool& refused,
                                   std::string& why) {
    struct stat info {};
    if (::fstat(folder, &info) != 0 || ((info.st_mode & 077) != 0 && ::fchmod(folder, 0700) != 0) ||
        ::fstat(folder, &info) != 0) {
        refused = true;
        why = path + ": " + OpenFailureReason(errno);
        return std::nullopt;
    }
    return (info.st_mode & 077) != 0 ? std::optional<dev_t>(info.st_dev) : std::nullopt;
}

// Makes the folder and those above it that are missing, each for the player alone.
int MakeFolders(const std::string& folder) {
    if (::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST) {
        return 0;
    }
    if (errno != ENOENT || folder == FolderOf(folder)) {
        return errno;
    }
    if (const int error = MakeFolders(FolderOf(folder)); error != 0) {
        return error;
    }
    return ::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST ? 0 : errno;
}

std::string PartWords(const std::string& path, int error) {
    if (error == ELOOP) {
        return path + " is a symbolic link";
    }
    if (error == ENOTDIR) {
        return path + " is not a folder";
    }
    return path + ": " + OpenFailureReason(error);
}

} // namespace

// The folder held open, walked down from its base without following a link; none where it is
// not there and make is false. Every failure says why, naming the part of the path.
std::optional<BackupFolder::Held> BackupFolder::hold(bool make, const std::string& state) const {
    const auto refuse = [&](const std::string& why) -> EBackupError {
        return EBackupError(make ? CannotKeepWords(state, path_, why)
                                 : "Cannot read the backups folder " + path_ + ": " + why);
    };
    if (!unusable_.empty()) {
        throw refuse(unusable_);
    }
    // Whose the folders are is asked before anything is made in them, whether others may write
    // them once it is known where modes mean something.
    if (const std::optional<std::string> why = Untrusted(base_, home_, false, std::nullopt)) {
        throw refuse(*why);
    }
    UniqueFd folder(::open(base_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() < 0 && errno == ENOENT && make) {
        if (const int error = MakeFolders(base_); error != 0) {
            throw refuse(PartWords(base_, error));
        }
        folder.reset(::open(base_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    }
    if (folder.get() < 0) {
        if (errno == ENOENT) {
            return std::nullopt;
        }
        throw refuse(PartWords(base_, errno));
    }
    std::string path = base_;
    std::optional<dev_t> modesNotKept;
    std::vector<std::pair<std::string, dev_t>> othersWrite; // below the base, not the editor's
    for (std::size_t i = 0; i < below_.size(); ++i) {
        path += (path.back() == '/' ? "" : "/") + below_[i];
        UniqueFd next = OpenBelow(folder.get(), below_[i], O_RDONLY | O_DIRECTORY);
        if (next.get() < 0 && errno == ENOENT) {
            if (!make) {
                return std::nullopt;
            }
            if (::mkdirat(folder.get(), below_[i].c_str(), 0700) != 0 && errno != EEXIST) {
                throw refuse(PartWords(path, errno));
            }
            next = OpenBelow(folder.get(), below_[i], O_RDONLY | O_DIRECTORY);
        }
        struct stat info {};
        if (next.get() < 0) {
            // A link to a folder opened without following it reads as no folder.
            const int error = errno;
            const bool link =
                ::fstatat(folder.get(), below_[i].c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
                S_ISLNK(info.st_mode);
            throw refuse(PartWords(path, link ? ELOOP : error));
        }
        if (::fstat(next.get(), &info) != 0) {
            throw refuse(PartWords(path, errno));
        }
        if (info.st_uid != ::geteuid()) {
            throw refuse(path + " belongs to another user");
        }
        if (i + own_ >= below_.size()) {
            bool failed = false;
            std::string why;
            modesNotKept = OwnFolderMode(next.get(), path, failed, why);
            if (failed) {
                throw refuse(why);
            }
        } else if ((info.st_mode & S_IWOTH) != 0) {
            othersWrite.emplace_back(path, info.st_dev);
        }
        folder = std::move(next);
    }
    for (const auto& [written, device] : othersWrite) {
        if (device != modesNotKept) {
            throw refuse(written + " may be written by every user");
        }
    }
    if (const std::optional<std::string> why = Untrusted(base_, home_, true, modesNotKept)) {
        throw refuse(*why);
    }
    return Held(std::move(folder), path_);
}

Backup BackupFolder::keep(const std::string& state, const Bytes& bytes) const {
    const Held folder = *hold(true, state);
    const auto cannot = [&](int error) {
        return EBackupError(CannotKeepWords(state, path_, WriteFailureReason(error)));
    };
    folder.removeLeftOvers();
    Temporary temporary = WriteTemporary(folder.fd(), bytes);
    if (temporary.error != 0) {
        throw cannot(temporary.error);
    }
    const std::string group = GroupOf(state);
    for (int attempt = 0; attempt < PlacingAttempts; ++attempt) {
        std::uint64_t number = 1;
        for (const Backup& backup : folder.backups()) {
            number = std::max(number, backup.number + 1);
        }
        char digits[NumberLength + 1];
        std::snprintf(digits, sizeof digits, "%012llu", static_cast<unsigned long long>(number));
        const std::string stamp = TimeNow();
        const std::string name = group + digits + Separator + stamp;
        int error = 0;
        switch (PlaceUnderNewName(folder.fd(), temporary.name, name, error)) {
        case Placed::Done:
            FlushFolder(folder.fd());
            return {path_ + "/" + name, name, Readable(stamp), bytes.size(), number};
        case Placed::NameTaken: // another save took the number: the next one
            continue;
        case Placed::Failed:
            folder.remove(temporary.name);
            throw cannot(error);
        }
    }
    folder.remove(temporary.name);
    throw EBackupError(CannotKeepWords(state, path_, "other saves keep taking its name"));
}

void BackupFolder::discard(const Backup& backup) const {
    try {
        if (const std::optional<Held> folder = hold(false, backup.path)) {
            folder->remove(backup.name);
            FlushFolder(folder->fd());
        }
    } catch (const EVelmoraError&) {
        // The failure of the write is the one to report.
    }
}

// The newest of each state are kept; beyond the bound in all the oldest go, first those of the
// state just saved (its newest stays whatever its size), then those of any state.
void BackupFolder::settle(const std::string& state) const {
    try {
        const std::optional<Held> folder = hold(false, state);
        if (!folder) {
            return;
        }
        std::map<std::string, std::size_t> keptOfGroup;
        std::vector<std::pair<Backup, std::string>> kept; // newest first, with its group
        std::uintmax_t keptInAll = 0;
        for (const Backup& backup : folder->backups()) {
            const std::string group = ParseName(backup.name)->group;
            if (++keptOfGroup[group] > BackupsKeptOfEachState) {
                folder->remove(backup.name);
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
                folder->remove(at->first.name);
                keptInAll -= at->first.size;
                at = kept.erase(at);
            }
        };
        letGo(true);
        letGo(false);
        FlushFolder(folder->fd());
    } catch (const EVelmoraError&) {
        // The save is done; a backup too many is let go by the next one.
    }
}

std::vector<Backup> BackupFolder::of(const std::string& state) const {
    const std::optional<Held> folder = hold(false, state);
    if (!folder) {
        return {};
    }
    const std::string group = GroupOf(state);
    std::vector<Backup> backups;
    for (Backup& backup : folder->backups()) {
        if (ParseName(backup.name)->group == group) {
            backups.push_back(std::move(backup));
        }
    }
    return backups;
}

Bytes BackupFolder::bytesOf(const Backup& backup, std::size_t largest) const {
    const std::optional<Held> folder = hold(false, backup.path);
    if (!folder) {
        throw EFOpenError(backup.path, "no such file");
    }
    const UniqueFd file = OpenBelow(folder->fd(), backup.name, O_RDONLY | O_NONBLOCK);
    struct stat info {};
    if (file.get() < 0 || ::fstat(file.get(), &info) != 0) {
        throw EFOpenError(backup.path, errno == ELOOP ? std::string("it is a symbolic link")
                                                      : OpenFailureReason(errno));
    }
    if (!S_ISREG(info.st_mode)) {
        throw EFOpenError(backup.path, "it is not a regular file");
    }
    if (static_cast<std::uintmax_t>(info.st_size) > largest) {
        throw EFormatError(backup.path + " is larger than any save state (" +
                           std::to_string(info.st_size) + " bytes)");
    }
    Bytes bytes(static_cast<std::size_t>(info.st_size));
    if (const int error = ReadFully(file.get(), bytes, 0); error != 0) {
        throw EReadError(
            "Cannot read file " + backup.path + ": " +
            (error == ENODATA ? std::string("it ended early") : OpenFailureReason(error)));
    }
    return bytes;
}

// --- The journal of a save in place -----------------------------------------------------------

namespace {

constexpr std::string_view JournalMagic = "VZJOURNAL1";
constexpr std::uint64_t HashStart = 14695981039346656037ull;
constexpr std::uint64_t HashPrime = 1099511628211ull;

void PutNumber(Bytes& to, std::uint64_t value) {
    for (int i = 0; i < 8; ++i) {
        to.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

struct Journal {
    std::uint64_t device = 0, inode = 0;
    std::vector<ByteSpan> spans;
    Bytes before;
};

Bytes JournalBytes(const FileVersion& identity, const Bytes& before,
                   std::span<const ByteSpan> spans) {
    Bytes bytes(JournalMagic.begin(), JournalMagic.end());
    PutNumber(bytes, identity.device);
    PutNumber(bytes, identity.inode);
    PutNumber(bytes, spans.size());
    for (const ByteSpan& span : spans) {
        PutNumber(bytes, static_cast<std::uint64_t>(span.offset));
        PutNumber(bytes, static_cast<std::uint64_t>(span.count));
    }
    PutNumber(bytes, before.size());
    bytes.insert(bytes.end(), before.begin(), before.end());
    PutNumber(bytes, Fnv1a(bytes, HashStart, HashPrime));
    return bytes;
}

// None for a journal that was not written whole: its save was killed before its first byte.
std::optional<Journal> ParseJournal(const Bytes& bytes) {
    std::size_t at = JournalMagic.size();
    const auto number = [&]() -> std::optional<std::uint64_t> {
        if (bytes.size() < at + 8) {
            return std::nullopt;
        }
        std::uint64_t value = 0;
        for (int i = 0; i < 8; ++i) {
            value |= std::uint64_t(bytes[at + std::size_t(i)]) << (8 * i);
        }
        at += 8;
        return value;
    };
    if (bytes.size() < JournalMagic.size() + 8 ||
        !std::equal(JournalMagic.begin(), JournalMagic.end(), bytes.begin())) {
        return std::nullopt;
    }
    std::uint64_t stored = 0;
    for (int i = 0; i < 8; ++i) {
        stored |= std::uint64_t(bytes[bytes.size() - 8 + std::size_t(i)]) << (8 * i);
    }
    if (Fnv1a({bytes.data(), bytes.size() - 8}, HashStart, HashPrime) != stored) {
        return std::nullopt;
    }
    Journal journal;
    const auto device = number(), inode = number(), count = number();
    if (!device || !inode || !count || *count > bytes.size()) {
        return std::nullopt;
    }
    journal.device = *device;
    journal.inode = *inode;
    for (std::uint64_t n = 0; n < *count; ++n) {
        const auto offset = number(), length = number();
        if (!offset || !length) {
            return std::nullopt;
        }
        journal.spans.push_back({static_cast<int>(*offset), static_cast<int>(*length)});
    }
    const auto size = number();
    if (!size || bytes.size() - 8 - at != *size) {
        return std::nullopt;
    }
    journal.before.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.end() - 8);
    for (const ByteSpan& span : journal.spans) {
        if (span.offset < 0 || span.count < 0 ||
            static_cast<std::size_t>(span.offset) + static_cast<std::size_t>(span.count) >
                journal.before.size()) {
            return std::nullopt;
        }
    }
    return journal;
}

std::string JournalName(const std::string& state) {
    return GroupOf(state) + std::string(JournalEnd);
}

std::optional<Bytes> ReadJournal(int folder, const std::string& name) {
    const UniqueFd file = OpenBelow(folder, name, O_RDONLY | O_NONBLOCK);
    struct stat info {};
    if (file.get() < 0 || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return std::nullopt;
    }
    Bytes bytes(static_cast<std::size_t>(info.st_size));
    if (ReadFully(file.get(), bytes, 0) != 0) {
        return std::nullopt;
    }
    return bytes;
}

// Whether the file differs from what the journal holds only inside its spans: what a save in
// place that stopped half-way leaves, and nothing another program wrote.
bool OnlyTheSpansDiffer(const Journal& journal, const Bytes& now) {
    if (now.size() != journal.before.size()) {
        return false;
    }
    std::vector<bool> written(now.size(), false);
    for (const ByteSpan& span : journal.spans) {
        std::fill_n(written.begin() + span.offset, span.count, true);
    }
    for (std::size_t i = 0; i < now.size(); ++i) {
        if (!written[i] && now[i] != journal.before[i]) {
            return false;
        }
    }
    return true;
}

} // namespace

void BackupFolder::beginJournal(const std::string& state, const FileVersion& identity,
                                const Bytes& before, std::span<const ByteSpan> spans) const {
    const Held folder = *hold(true, state);
    Temporary temporary = WriteTemporary(folder.fd(), JournalBytes(identity, before, spans));
    if (temporary.error == 0 && ::renameat(folder.fd(), temporary.name.c_str(), folder.fd(),
                                           JournalName(state).c_str()) != 0) {
        temporary.error = errno;
        folder.remove(temporary.name);
    }
    if (temporary.error != 0) {
        throw EBackupError("Cannot keep the journal of the save of " + state + " in " + path_ +
                           ": " + WriteFailureReason(temporary.error) + "; nothing was written");
    }
    FlushFolder(folder.fd());
}

void BackupFolder::endJournal(const std::string& state) const {
    try {
        if (const std::optional<Held> folder = hold(false, state)) {
            folder->remove(JournalName(state));
            FlushFolder(folder->fd());
        }
    } catch (const EVelmoraError&) {
        // A journal that stays is found again, and its file seen to be whole.
    }
}

std::optional<std::string> BackupFolder::undoHalfDoneSave(const std::string& state) const {
    std::optional<Held> folder;
    try {
        folder = hold(false, state);
    } catch (const EVelmoraError&) {
        return std::nullopt; // no journal can have been written there
    }
    const std::string name = JournalName(state);
    struct stat info {};
    if (!folder || ::fstatat(folder->fd(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        return std::nullopt;
    }
    // Under the file's locks: a save that is still running holds them, and ends its journal.
    std::optional<LockedFile> file;
    try {
        file.emplace(state, FileAccess::ReadWrite, LockedFile::Identity::StillNamed);
    } catch (const EVelmoraError&) {
        return std::nullopt; // not to be written now; the journal waits for an open that can
    }
    const std::optional<Bytes> bytes = ReadJournal(folder->fd(), name);
    if (!bytes) {
        return std::nullopt;
    }
    const std::optional<Journal> journal = ParseJournal(*bytes);
    const bool sameFile =
        journal && journal->device == file->info().st_dev && journal->inode == file->info().st_ino;
    std::optional<std::string> said;
    if (sameFile) {
        const Bytes now = file->size() == static_cast<long long>(journal->before.size())
                              ? file->readAll(journal->before.size())
                              : Bytes();
        if (now == journal->before) {
            // Stopped before its first byte, or after every byte was put back: nothing to undo.
        } else if (!OnlyTheSpansDiffer(*journal, now)) {
            said = "The last save of " + state +
                   " was stopped half-way, but another program has written the file since; it "
                   "was left as it is";
        } else {
            for (const ByteSpan& span : journal->spans) {
                const std::span<const std::uint8_t> old(journal->before.data() + span.offset,
                                                        static_cast<std::size_t>(span.count));
                if (const int error = WriteFully(file->fd(), old, span.offset); error != 0) {
                    return "The last save of " + state +
                           " was stopped half-way and cannot be undone yet: " +
                           WriteFailureReason(error);
                }
            }
            ::fsync(file->fd());
            said = "The last save of " + state +
                   " was stopped half-way; the file was put back as it was before that save";
        }
    }
    folder->remove(name);
    FlushFolder(folder->fd());
    return said;
}
