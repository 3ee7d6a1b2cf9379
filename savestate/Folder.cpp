/*
 * Works in folders held open by a descriptor: HeldFolder finds its files relative to that
 * descriptor, and the path it carries serves here for the words of a failure. A new file goes
 * through writtenTemporary, which locks, fills and flushes it, and then through place, which gives
 * it its final name and flushes the folder. The lock is what writers and sweep share: a held one
 * marks a live writer, a free one a leftover. HoldOwnFolder asks for owners first, walks down to
 * the editor's folder, and judges who may write the folders once it knows which device keeps no
 * modes.
 */
#include "savestate/Folder.h"

#include "savestate/Paths.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <random>
#include <sys/file.h>
#include <unistd.h>

int FlushFile(int fd) {
    for (;;) {
        if (::fsync(fd) == 0) {
            return 0;
        }
        // Only an interrupted call is repeated. After any other error a second fsync could report
        // success although the data was already dropped, so that error is final.
        if (errno != EINTR) {
            return errno;
        }
    }
}

std::optional<HeldFolder> HeldFolder::Open(const std::string& path, int& error) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0) {
        error = errno;
        return std::nullopt;
    }
    return HeldFolder(std::move(fd), path);
}

std::string HeldFolder::pathOf(const std::string& name) const {
    return InFolder(path_, name);
}

UniqueFd HeldFolder::openBelow(const std::string& name, int flags) const {
    // O_NOFOLLOW refuses a link at the last part of a path alone, so name must be a single part.
    // The mode counts only where flags hold O_CREAT.
    return UniqueFd(::openat(fd(), name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, 0600));
}

std::optional<HeldFolder> HeldFolder::below(const std::string& name, bool make, int& error) const {
    UniqueFd next = openBelow(name, O_RDONLY | O_DIRECTORY);
    if (next.get() < 0 && errno == ENOENT && make) {
        // EEXIST means that another program made the name since the open above failed; the second
        // open then judges whether it is a folder.
        if (::mkdirat(fd(), name.c_str(), 0700) != 0 && errno != EEXIST) {
            error = errno;
            return std::nullopt;
        }
        // A folder whose name is not on the disk takes everything made in it along at a power
        // cut.
        if (const int flushed = flush(); flushed != 0) {
            error = flushed;
            return std::nullopt;
        }
        next = openBelow(name, O_RDONLY | O_DIRECTORY);
    }
    if (next.get() < 0) {
        error = errno;
        // A link to a folder opened without following it reads as no folder.
        struct stat info {};
        if (::fstatat(fd(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISLNK(info.st_mode)) {
            error = ELOOP;
        }
        return std::nullopt;
    }
    return HeldFolder(std::move(next), pathOf(name));
}

int HeldFolder::flush() const {
    const int error = FlushFile(fd());
    return error == EINVAL ? 0 : error;
}

bool HeldFolder::holds(const std::string& name) const {
    struct stat info {};
    // Only ENOENT counts as absent. A name that cannot be looked at for another reason is reported
    // as held, so that a caller does not take it for free.
    return ::fstatat(fd(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT;
}

std::optional<std::vector<FolderEntry>> HeldFolder::files(int& error) const {
    // closedir closes the descriptor it was given, so the listing runs on a copy and fd_ stays
    // open. The copy shares its read position with fd_, hence the rewind below: without it a
    // second listing would begin where the first ended.
    const int copy = ::fcntl(fd(), F_DUPFD_CLOEXEC, 0);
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
    std::vector<FolderEntry> found;
    // readdir returns null both at the end and on an error, and only errno tells them apart. It is
    // cleared before each call, since fstatat in the loop may have set it for an entry that
    // vanished, which is merely skipped.
    errno = 0;
    while (const dirent* entry = ::readdir(entries.get())) {
        FolderEntry file{entry->d_name, {}};
        if (::fstatat(fd(), entry->d_name, &file.info, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(file.info.st_mode)) {
            found.push_back(std::move(file));
        }
        errno = 0;
    }
    if (errno != 0) {
        error = errno;
        return std::nullopt;
    }
    return found;
}

std::optional<std::vector<std::uint8_t>> HeldFolder::read(const std::string& name,
                                                          std::size_t largest, int& error,
                                                          std::uintmax_t& size) const {
    // O_NONBLOCK keeps the open from waiting for a writer when the name is a pipe; the type check
    // below then refuses it.
    const UniqueFd file = openBelow(name, O_RDONLY | O_NONBLOCK);
    struct stat info {};
    if (file.get() < 0 || ::fstat(file.get(), &info) != 0) {
        error = errno;
        return std::nullopt;
    }
    if (!S_ISREG(info.st_mode)) {
        error = ENXIO;
        return std::nullopt;
    }
    size = static_cast<std::uintmax_t>(std::max<off_t>(info.st_size, 0));
    if (size > largest) {
        error = EFBIG;
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(info.st_size));
    if (const int failed = ReadFully(file.get(), bytes, 0); failed != 0) {
        error = failed;
        return std::nullopt;
    }
    return bytes;
}

namespace {

std::string RandomName(std::string_view start) {
    std::random_device random;
    char hex[17];
    // Two 32-bit numbers make 16 digits and the terminator the 17th character. The zero padding
    // keeps the length fixed: 0x1f and 0xabc give 0000001f00000abc.
    std::snprintf(hex, sizeof hex, "%08x%08x", random(), random());
    return std::string(start) + hex;
}

// The errors of linkat after which place goes on to a rename; any other, apart from a taken name,
// ends it.
bool NoLinksHere(int error) {
    return error == EPERM || error == EOPNOTSUPP || error == ENOSYS || error == EMLINK ||
           error == EXDEV;
}

} // namespace

// Another save's sweep may take a temporary in the moment between its making and its lock, as
// what a killed write left; then it is made again.
Temporary HeldFolder::lockedTemporary(std::string_view start) const {
    constexpr int Attempts = 8;
    Temporary temporary;
    for (int attempt = 0; attempt < Attempts; ++attempt) {
        temporary.name = RandomName(start);
        // O_EXCL makes sure that the file is new. A name already in use costs one attempt and
        // another is drawn, while any other error would meet the next name too and is returned at
        // once.
        temporary.fd = openBelow(temporary.name, O_WRONLY | O_CREAT | O_EXCL);
        if (temporary.fd.get() < 0) {
            temporary.error = errno;
            if (temporary.error != EEXIST) {
                return temporary;
            }
            continue;
        }
        struct stat info {};
        // This waits where a sweep got the lock first. The link count must be read after the lock
        // is held: read earlier, it could still be 1 just before the sweep removes the name.
        if (::flock(temporary.fd.get(), LOCK_EX) != 0 || ::fstat(temporary.fd.get(), &info) != 0) {
            temporary.error = errno;
            forget(temporary.name);
            return temporary;
        }
        // With no link left the name is gone, and bytes written here would vanish when the
        // descriptor closes. Once locked with a link, the file is passed over by every sweep,
        // because removeIfLeftOver does not wait for locks.
        if (info.st_nlink > 0) {
            temporary.error = 0;
            return temporary;
        }
        temporary.error = ENOENT;
    }
    return temporary;
}

Temporary HeldFolder::writtenTemporary(std::string_view start,
                                       std::span<const std::uint8_t> bytes) const {
    Temporary temporary = lockedTemporary(start);
    if (temporary.error != 0) {
        return temporary;
    }
    // The mode given at creation is cut down by the umask, for instance to 0400 under a umask of
    // 0277; this sets it outright, before the flush.
    if (::fchmod(temporary.fd.get(), 0600) != 0) {
        temporary.error = errno;
    } else if (const int error = WriteFully(temporary.fd.get(), bytes, 0); error != 0) {
        temporary.error = error;
    } else {
        // The contents must be on the disk before place gives the file its name, or a power cut
        // could leave the final name on a file without its bytes.
        temporary.error = FlushFile(temporary.fd.get());
    }
    if (temporary.error != 0) {
        forget(temporary.name);
    }
    return temporary;
}

Placing HeldFolder::place(const std::string& temporary, const std::string& name, int& error) const {
    // Failed can therefore also mean that the file already has its new name but the disk did not
    // confirm it.
    const auto flushed = [&] {
        error = flush();
        return error == 0 ? Placing::Done : Placing::Failed;
    };
    // linkat fails with EEXIST rather than replace a file. On NameTaken the temporary stays, so
    // that it can be placed under another name.
    if (::linkat(fd(), temporary.c_str(), fd(), name.c_str(), 0) == 0) {
        forget(temporary);
        return flushed();
    }
    error = errno;
    if (error == EEXIST) {
        return Placing::NameTaken;
    }
    if (!NoLinksHere(error)) {
        return Placing::Failed;
    }
    if (::renameat2(fd(), temporary.c_str(), fd(), name.c_str(), RENAME_NOREPLACE) == 0) {
        return flushed();
    }
    error = errno;
    if (error == EEXIST) {
        return Placing::NameTaken;
    }
    // These three say that the kernel or the file system does not know RENAME_NOREPLACE, not that
    // the rename itself was refused.
    if (error != EINVAL && error != ENOSYS && error != EOPNOTSUPP) {
        return Placing::Failed;
    }
    // O_EXCL lets one writer alone make the empty file, so the plain rename below replaces nothing
    // but that. Its lock keeps removeIfLeftOver off the name meanwhile.
    const UniqueFd reserved = openBelow(name, O_WRONLY | O_CREAT | O_EXCL);
    if (reserved.get() < 0) {
        error = errno;
        return error == EEXIST ? Placing::NameTaken : Placing::Failed;
    }
    ::flock(reserved.get(), LOCK_EX);
    if (::renameat(fd(), temporary.c_str(), fd(), name.c_str()) != 0) {
        error = errno;
        // Without this the empty file would stay and make the name look taken.
        forget(name);
        return Placing::Failed;
    }
    return flushed();
}

int HeldFolder::rename(const std::string& from, const std::string& to) const {
    if (::renameat(fd(), from.c_str(), fd(), to.c_str()) != 0) {
        return errno;
    }
    return flush();
}

int HeldFolder::remove(const std::string& name) const {
    if (::unlinkat(fd(), name.c_str(), 0) != 0) {
        return errno;
    }
    return flush();
}

void HeldFolder::forget(const std::string& name) const {
    ::unlinkat(fd(), name.c_str(), 0);
}

void HeldFolder::removeIfLeftOver(const std::string& name) const {
    const UniqueFd left = openBelow(name, O_RDONLY | O_NONBLOCK);
    struct stat info {};
    // LOCK_NB makes the test fail at once for a file whose writer still holds it. The lock lasts
    // until left is closed, after the name is gone, so a writer waiting in lockedTemporary finds
    // no link.
    if (left.get() >= 0 && ::fstat(left.get(), &info) == 0 && S_ISREG(info.st_mode) &&
        (info.st_uid == ::geteuid() || ::geteuid() == 0) &&
        ::flock(left.get(), LOCK_EX | LOCK_NB) == 0) {
        forget(name);
    }
}

void HeldFolder::sweep(std::string_view start) const {
    int error = 0;
    // A folder that cannot be listed is left unswept, and the error goes no further: leftovers do
    // no harm to a save.
    for (const FolderEntry& file : files(error).value_or(std::vector<FolderEntry>{})) {
        if (file.name.starts_with(start)) {
            removeIfLeftOver(file.name);
        }
    }
}

// --- A folder of the player's own -------------------------------------------------------------

std::string OwnFolderPlace::path() const {
    std::string path = base;
    for (const std::string& part : below) {
        path = InFolder(path, part);
    }
    return path;
}

namespace {

// The folders the files lie in, up to the home folder: another user's, or one that every user
// may write, could have them replaced, read or planted under the player's name. A file system
// that keeps no modes (FAT and exFAT of memory cards, NTFS) shows every folder writable by all;
// what its mount allows is all there is, so there only the owner counts. Without modesKnown,
// only the owners are asked: where modes mean something is not known yet.
std::optional<std::string> Untrusted(const std::string& base, const std::string& home,
                                     bool modesKnown, std::optional<dev_t> modesNotKept) {
    std::string folder = base;
    for (;;) {
        struct stat info {};
        if (::stat(folder.c_str(), &info) == 0) {
            if (info.st_uid != ::geteuid()) {
                return folder + " belongs to another user";
            }
            // An empty modesNotKept equals no device, so the mode of every folder then counts.
            if (modesKnown && (info.st_mode & S_IWOTH) != 0 && info.st_dev != modesNotKept) {
                return folder + " may be written by every user";
            }
        } else if (errno != ENOENT) {
            return folder + ": " + OpenFailureReason(errno);
        }
        // The test follows the look, so home itself is examined too. Without a home only the base
        // is; a base outside home is followed up to the root. A missing folder is skipped and the
        // one above it examined.
        if (home.empty() || folder == home || folder == "/") {
            return std::nullopt;
        }
        folder = FolderOf(folder);
    }
}

// The editor's own folder is for the player alone; where the file system keeps no modes, the
// change does not take, and its device is one whose modes say nothing.
std::optional<dev_t> OwnFolderMode(int folder, const std::string& path, std::string& why) {
    struct stat info {};
    // A mode of 0755 shares bits with 077 and is changed to 0700. The second fstat reads what the
    // file system made of it, since fchmod may report success without changing anything.
    if (::fstat(folder, &info) != 0 || ((info.st_mode & 077) != 0 && ::fchmod(folder, 0700) != 0) ||
        ::fstat(folder, &info) != 0) {
        why = path + ": " + OpenFailureReason(errno);
        return std::nullopt;
    }
    // No device is returned both here, where modes are kept, and on a failure above; the caller
    // tells them apart by whether why was filled.
    return (info.st_mode & 077) != 0 ? std::optional<dev_t>(info.st_dev) : std::nullopt;
}

// Makes the folder and those above it that are missing, each for the player alone and flushed
// into its parent; 0 or the errno.
int MakeFolders(const std::string& folder) {
    // With only /a there, /a/b/c fails with ENOENT, the call for /a/b makes b and flushes /a, and
    // then c is made and /a/b flushed. A name that exists counts as made even if it is no folder;
    // opening it tells.
    const std::string parent = FolderOf(folder);
    if (::mkdir(folder.c_str(), 0700) != 0) {
        if (errno == EEXIST) {
            return 0;
        }
        // A folder that is its own parent is the top of the path, where going on would never end.
        if (errno != ENOENT || folder == parent) {
            return errno;
        }
        if (const int error = MakeFolders(parent); error != 0) {
            return error;
        }
        if (::mkdir(folder.c_str(), 0700) != 0) {
            return errno == EEXIST ? 0 : errno;
        }
    }
    int error = 0;
    const std::optional<HeldFolder> above = HeldFolder::Open(parent, error);
    return above ? above->flush() : error;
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

std::optional<HeldFolder> HoldOwnFolder(const OwnFolderPlace& place, bool make, std::string& why) {
    const auto refuse = [&](std::string words) -> std::optional<HeldFolder> {
        why = std::move(words);
        return std::nullopt;
    };
    // Whose the folders are is asked before anything is made in them, whether others may write
    // them once it is known where modes mean something.
    if (const std::optional<std::string> untrusted =
            Untrusted(place.base, place.home, false, std::nullopt)) {
        return refuse(*untrusted);
    }
    int error = 0;
    std::optional<HeldFolder> folder = HeldFolder::Open(place.base, error);
    if (!folder && error == ENOENT && make) {
        if (error = MakeFolders(place.base); error != 0) {
            return refuse(PartWords(place.base, error));
        }
        folder = HeldFolder::Open(place.base, error);
    }
    if (!folder) {
        // A base that is not there gives none and leaves why untouched, which sets it apart from a
        // refusal.
        return error == ENOENT ? std::nullopt : refuse(PartWords(place.base, error));
    }
    std::optional<dev_t> modesNotKept;
    std::vector<std::pair<std::string, dev_t>> othersWrite; // below the base, not the editor's
    for (std::size_t i = 0; i < place.below.size(); ++i) {
        const std::string path = folder->pathOf(place.below[i]);
        std::optional<HeldFolder> next = folder->below(place.below[i], make, error);
        if (!next) {
            return error == ENOENT && !make ? std::nullopt : refuse(PartWords(path, error));
        }
        struct stat info {};
        if (::fstat(next->fd(), &info) != 0) {
            return refuse(PartWords(path, errno));
        }
        if (info.st_uid != ::geteuid()) {
            return refuse(path + " belongs to another user");
        }
        // True for the last own parts: of three parts with own 1, only i = 2 reaches 3. Adding own
        // to i avoids a subtraction that would wrap if own were larger than the number of parts.
        if (i + place.own >= place.below.size()) {
            std::string failed;
            modesNotKept = OwnFolderMode(next->fd(), path, failed);
            if (!failed.empty()) {
                return refuse(failed);
            }
        } else if ((info.st_mode & S_IWOTH) != 0) {
            // Whether this mode means anything depends on the device of the editor's own folder,
            // which lies further down, so the verdict waits until the walk is over.
            othersWrite.emplace_back(path, info.st_dev);
        }
        folder = std::move(next);
    }
    for (const auto& [written, device] : othersWrite) {
        // If the own folder on device 5 would not take mode 0700, a folder on device 5 that all
        // may write is accepted, while one on device 8 is refused.
        if (device != modesNotKept) {
            return refuse(written + " may be written by every user");
        }
    }
    // The second round over the base and the folders above it can now count modes as well as
    // owners.
    if (const std::optional<std::string> untrusted =
            Untrusted(place.base, place.home, true, modesNotKept)) {
        return refuse(*untrusted);
    }
    return folder;
}
