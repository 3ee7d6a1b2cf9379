// Whole-file reads, and the two ways a save changes a file under one hold of its locks: a
// container state replaced whole, a state of 2001 changed in place. The file a player saves is
// the same file afterwards, to every name it has and every program that looks at it.

#include "savestate/WholeFile.h"

#include "savestate/Folder.h"
#include "savestate/Functions.h"
#include "savestate/Paths.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <sys/file.h>
#include <sys/xattr.h>
#include <unistd.h>

std::vector<std::uint8_t> ReadWholeFile(const std::string& fileName, std::size_t largest) {
    return LockedFile(fileName, FileAccess::Read, LockedFile::Identity::StillNamed)
        .readAll(largest);
}

std::vector<std::uint8_t> ReadFirstBytes(const std::string& fileName, std::size_t count) {
    const LockedFile file(fileName, FileAccess::Read);
    const auto length = static_cast<std::size_t>(std::max<long long>(0, file.size()));
    return file.readAll(length, std::min(length, count));
}

FileVersion VersionOf(const std::string& fileName) {
    struct stat info {};
    if (::stat(fileName.c_str(), &info) != 0) {
        return {};
    }
    return {true,
            static_cast<unsigned long long>(info.st_dev),
            static_cast<unsigned long long>(info.st_ino),
            static_cast<long long>(info.st_size),
            static_cast<long long>(info.st_mtim.tv_sec),
            static_cast<long long>(info.st_mtim.tv_nsec),
            static_cast<long long>(info.st_ctim.tv_sec),
            static_cast<long long>(info.st_ctim.tv_nsec)};
}

namespace {

// The file a name leads to, every symbolic link followed, once: the replacement goes beside it,
// so that a link stays a link and the emulator's own file is the one that changes.
std::string ResolvedTarget(const std::string& fileName) {
    std::string target = FileNamedBy(fileName);
    if (target.empty()) {
        throw EFOpenError(fileName, OpenFailureReason(errno));
    }
    return target;
}

// A temporary's name: short whatever the state's own name is (a name near the system's longest
// would leave no room for more), and the same for every save of one file, so that the next save
// finds what a killed one left.
std::string TemporaryPrefix(const std::string& target) {
    return ".vz" + ShortHash(target) + "-";
}

std::string SystemTemporaryFolder() {
    const char* folder = std::getenv("TMPDIR");
    std::string chosen = folder != nullptr && *folder != '\0' ? folder : "/tmp";
    return chosen.back() == '/' ? chosen : chosen + '/';
}

// Removes the temporaries of earlier saves of the file that were killed before they finished.
// A temporary is locked while its save runs, so one that can be locked is left over.
void RemoveLeftTemporaries(const std::string& folder, const std::string& prefix) {
    int error = 0;
    if (const std::optional<HeldFolder> held = HeldFolder::Open(folder, error)) {
        held->sweep(prefix);
    }
}

[[noreturn]] void CannotSave(const std::string& shownName, int error) {
    throw EWriteError::CannotSave(shownName, WriteFailureReason(error));
}

void PutAll(int fd, const Bytes& bytes, const std::string& shownName) {
    if (const int error = WriteFully(fd, bytes, 0); error != 0) {
        CannotSave(shownName, error);
    }
}

// Before the file changed: a failed flush fails the save and nothing of the file was touched.
void Flush(int fd, const std::string& shownName) {
    if (const int error = FlushFile(fd); error != 0) {
        CannotSave(shownName, error);
    }
}

// Once the file changed: the save failed, and what the file holds is for the next open to judge.
void Confirm(int error, const std::string& shownName) {
    if (error != 0) {
        throw EFlushError(shownName, WriteFailureReason(error));
    }
}

std::vector<std::string> AttributeNames(int fd) {
    const ssize_t size = ::flistxattr(fd, nullptr, 0);
    if (size <= 0) {
        return {};
    }
    std::vector<char> list(static_cast<std::size_t>(size));
    const ssize_t got = ::flistxattr(fd, list.data(), list.size());
    std::vector<std::string> names;
    for (std::size_t at = 0; got > 0 && at < static_cast<std::size_t>(got);) {
        names.emplace_back(&list[at]);
        at += names.back().size() + 1;
    }
    return names;
}

// Gives to one file every extended attribute of another (POSIX ACLs are such attributes) and
// no other; false when one of them cannot be given.
bool CopyAttributes(int from, int to) {
    const std::vector<std::string> names = AttributeNames(from);
    for (const std::string& name : AttributeNames(to)) {
        if (std::find(names.begin(), names.end(), name) == names.end() &&
            ::fremovexattr(to, name.c_str()) != 0) {
            return false;
        }
    }
    for (const std::string& name : names) {
        const ssize_t size = ::fgetxattr(from, name.c_str(), nullptr, 0);
        std::vector<char> value(static_cast<std::size_t>(std::max<ssize_t>(size, 0)));
        if (size < 0 || ::fgetxattr(from, name.c_str(), value.data(), value.size()) != size ||
            ::fsetxattr(to, name.c_str(), value.data(), value.size(), 0) != 0) {
            return false;
        }
    }
    return true;
}

// The name a replacement took is on the disk only once its folder is flushed.
void FlushFolderOf(const std::string& path, const std::string& shownName) {
    int error = 0;
    const std::optional<HeldFolder> folder = HeldFolder::Open(FolderOf(path), error);
    Confirm(folder ? folder->flush() : error, shownName);
}

[[noreturn]] void ChangedSinceLoaded(const std::string& shownName) {
    throw EFileChangedError::SinceLoaded(shownName);
}

void RequireUnchanged(const LockedFile& original, const Bytes& expected) {
    if (!original.stillNamed() || !original.holdsNow(expected)) {
        ChangedSinceLoaded(original.shownName());
    }
}

// A temporary file of the replacement, locked while it lives, removed unless it took the file's
// place.
class TemporaryFile {
public:
    // None when the folder does not let this process create a file in it.
    static std::optional<TemporaryFile> In(const std::string& folder, const std::string& prefix,
                                           const std::string& shownName) {
        int error = 0;
        const std::optional<HeldFolder> held = HeldFolder::Open(folder, error);
        Temporary temporary =
            held ? held->lockedTemporary(prefix) : Temporary{{}, UniqueFd(), error};
        if (temporary.error != 0) {
            if (temporary.error == EACCES || temporary.error == EPERM || temporary.error == EROFS) {
                return std::nullopt;
            }
            throw EWriteError::CannotSave(shownName, "no temporary file can be made beside it: " +
                                                         WriteFailureReason(temporary.error));
        }
        return TemporaryFile(held->pathOf(temporary.name), temporary.fd.release());
    }

    TemporaryFile(TemporaryFile&& other) noexcept
        : path_(std::move(other.path_)), fd_(other.fd_.release()), namesMine_(other.namesMine_) {
        other.namesMine_ = false;
    }
    TemporaryFile& operator=(TemporaryFile&&) = delete;
    ~TemporaryFile() {
        if (namesMine_ && isMine(path_)) {
            ::unlink(path_.c_str());
        }
    }

    void write(const Bytes& bytes, const std::string& shownName) const {
        PutAll(fd_.get(), bytes, shownName);
        Flush(fd_.get(), shownName);
    }

    // Makes the written temporary what the original is to everyone but its contents: owner,
    // group, every permission bit, extended attributes and ACLs. After the contents, since a
    // write by a process without the privilege clears the set-user-ID and set-group-ID bits,
    // and the mode last, since a change of owner clears them too and an ACL sets the group's.
    // False when one of them cannot be given by this process.
    bool takeIdentityOf(const LockedFile& original, const std::string& shownName) const {
        const struct stat& info = original.info();
        struct stat own {};
        if (::fstat(fd_.get(), &own) != 0) {
            return false;
        }
        if ((own.st_uid != info.st_uid || own.st_gid != info.st_gid) &&
            ::fchown(fd_.get(), info.st_uid, info.st_gid) != 0) {
            return false;
        }
        if (!CopyAttributes(original.fd(), fd_.get()) ||
            ::fchmod(fd_.get(), info.st_mode & 07777) != 0 || ::fstat(fd_.get(), &own) != 0 ||
            (own.st_mode & 07777) != (info.st_mode & 07777)) {
            return false;
        }
        Flush(fd_.get(), shownName);
        return true;
    }

    // Swaps the temporary with the file the name leads to, in one step of the file system, and
    // keeps the swap only when what it took out is the file that was read, still holding what
    // was read: a program that saved a new file of its own meanwhile gets it back.
    void exchangeWith(const LockedFile& original, const std::string& target,
                      const Bytes& expected) {
        RequireUnchanged(original, expected);
        if (::renameat2(AT_FDCWD, path_.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) != 0) {
            if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) {
                CannotSave(original.shownName(), errno);
            }
            renameOver(original, target, expected); // a file system without the exchange
            return;
        }
        namesMine_ = false; // the name now holds what the state's name held
        if (NamesTheFile(path_, original.info()) && original.holdsNow(expected)) {
            ::unlink(path_.c_str());
            FlushFolderOf(target, original.shownName());
            return;
        }
        giveBack(target);
        // The other program's file is back under its name on the disk too, before the refusal.
        FlushFolderOf(target, original.shownName());
        ChangedSinceLoaded(original.shownName());
    }

private:
    TemporaryFile(std::string path, int fd) : path_(std::move(path)), fd_(fd) {}

    bool isMine(const std::string& path) const {
        struct stat own {};
        return ::fstat(fd_.get(), &own) == 0 && NamesTheFile(path, own);
    }

    // Puts the other program's file back under the state's name, where the name still holds this
    // one; this one goes, and nothing that is not this one is removed.
    void giveBack(const std::string& target) {
        if (isMine(target) &&
            ::renameat2(AT_FDCWD, path_.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0) {
            namesMine_ = true;
        }
    }

    // Where the file system offers no exchange, the rename comes right after the last comparison,
    // made again here after the failed exchange: the whole file read first, its name looked at
    // last, so that only a save landing between that look and the rename goes unnoticed.
    void renameOver(const LockedFile& original, const std::string& target, const Bytes& expected) {
        if (!original.holdsNow(expected) || !original.stillNamed()) {
            ChangedSinceLoaded(original.shownName());
        }
        if (::rename(path_.c_str(), target.c_str()) != 0) {
            CannotSave(original.shownName(), errno);
        }
        namesMine_ = false;
        FlushFolderOf(target, original.shownName());
    }

    std::string path_;
    UniqueFd fd_;
    bool namesMine_ = true; // path_ names this temporary
};

// A write by a process without the privilege clears the set-user-ID and set-group-ID bits of the
// file it writes; its owner gets them back as they were.
void KeepModeBits(const LockedFile& file) {
    struct stat now {};
    if (::fstat(file.fd(), &now) == 0 && now.st_mode != file.info().st_mode &&
        now.st_uid == ::geteuid()) {
        ::fchmod(file.fd(), file.info().st_mode & 07777);
    }
}

// Writes the replacement over the file itself. Room for it is taken first, so that a full disk
// refuses before a byte changes; a write that fails after all puts the old bytes back. A flush
// that fails leaves the bytes as they are: the disk may hold either, and the journal of the
// change tells the next open which.
void CopyOver(const LockedFile& original, const Bytes& expected, const Bytes& replacement) {
    const int fd = original.fd();
    const auto oldSize = static_cast<off_t>(expected.size());
    const auto newSize = static_cast<off_t>(replacement.size());
    if (newSize > oldSize && ::fallocate(fd, 0, oldSize, newSize - oldSize) != 0 &&
        errno != EOPNOTSUPP && errno != ENOSYS) {
        const int error = errno;
        [[maybe_unused]] const int ignored = ::ftruncate(fd, oldSize);
        CannotSave(original.shownName(), error);
    }
    try {
        PutAll(fd, replacement, original.shownName());
        if (::ftruncate(fd, newSize) != 0) {
            CannotSave(original.shownName(), errno);
        }
    } catch (const EWriteError&) {
        PutAll(fd, expected, original.shownName());
        [[maybe_unused]] const int ignored = ::ftruncate(fd, oldSize);
        KeepModeBits(original);
        Confirm(FlushFile(fd), original.shownName());
        throw;
    }
    KeepModeBits(original);
    Confirm(FlushFile(fd), original.shownName());
}

// In place: the flushed temporary holds the whole new state while the file is rewritten, and
// goes only once the file holds it too; what the caller must do first (begin a journal) is done
// once the file is known to hold what was read.
void ReplaceInPlace(const LockedFile& original, const Bytes& expected, const Bytes& replacement,
                    const std::function<void()>& beforeWritingInPlace) {
    RequireUnchanged(original, expected);
    if (beforeWritingInPlace) {
        beforeWritingInPlace();
    }
    CopyOver(original, expected, replacement);
}

// A new file can take the place of the old only where it can be the same file to everyone: the
// old has no second name, and the new one took its owner, group, mode and attributes.
bool CanTakeThePlaceOf(const LockedFile& original, const TemporaryFile& replacement,
                       const std::string& shownName) {
    return original.info().st_nlink == 1 && replacement.takeIdentityOf(original, shownName);
}

} // namespace

WholeFileReplacement::WholeFileReplacement(const std::string& fileName, const Bytes& expected)
    : fileName_(fileName), target_(ResolvedTarget(fileName)), expected_(expected),
      original_(target_, FileAccess::ReadWrite, LockedFile::Identity::StillNamed, fileName) {
    RequireUnchanged(original_, expected_);
}

void WholeFileReplacement::replaceWith(const Bytes& replacement,
                                       const std::function<void()>& beforeWritingInPlace) const {
    const std::string& fileName = fileName_;
    const std::string& target = target_;
    const Bytes& expected = expected_;
    const LockedFile& original = original_;
    const std::string folder = FolderOf(target);
    const std::string prefix = TemporaryPrefix(target);
    const std::string elsewhere = SystemTemporaryFolder();
    // Whichever way this save goes, what a killed one left in either place goes first.
    RemoveLeftTemporaries(folder, prefix);
    RemoveLeftTemporaries(elsewhere, prefix);
    std::optional<TemporaryFile> beside = TemporaryFile::In(folder, prefix, fileName);
    if (beside) {
        beside->write(replacement, fileName);
        if (CanTakeThePlaceOf(original, *beside, fileName)) {
            beside->exchangeWith(original, target, expected);
        } else {
            ReplaceInPlace(original, expected, replacement, beforeWritingInPlace);
        }
        return;
    }
    const std::optional<TemporaryFile> copy = TemporaryFile::In(elsewhere, prefix, fileName);
    if (!copy) {
        throw EWriteError::CannotSave(fileName, "no temporary file can be made beside it or in " +
                                                    elsewhere + ": permission denied");
    }
    copy->write(replacement, fileName);
    ReplaceInPlace(original, expected, replacement, beforeWritingInPlace);
}

void ReplaceWholeFile(const std::string& fileName, const Bytes& expected,
                      const Bytes& replacement) {
    WholeFileReplacement(fileName, expected).replaceWith(replacement);
}

namespace {

// Puts back, where a byte still holds what this change wrote, what it held before; a put-back
// the disk does not confirm leaves the journal to the next open (EFlushError).
void PutBack(const LockedFile& file, std::span<const ByteChange> written,
             const std::vector<int>& before) {
    for (std::size_t i = 0; i < written.size(); ++i) {
        try {
            if (file.readByte(written[i].offset) == written[i].value) {
                file.writeByte(written[i].offset, static_cast<unsigned char>(before[i]));
            }
        } catch (const EVelmoraError&) {
            // A byte that cannot be put back is no reason to leave the others.
        }
    }
    KeepModeBits(file);
    Confirm(FlushFile(file.fd()), file.shownName());
}

} // namespace

InPlaceChange::InPlaceChange(const std::string& fileName, const Bytes& expected,
                             std::span<const ByteSpan> required)
    : fileName_(fileName), expected_(expected),
      file_(fileName, FileAccess::ReadWrite, LockedFile::Identity::StillNamed) {
    RequireSpansInside(required, file_.size(), fileName);
    RequireUnchanged(file_, expected);
}

InPlaceChange::InPlaceChange(LockedFile held, const Bytes& expected)
    : fileName_(held.shownName()), expected_(expected), file_(std::move(held)) {
    RequireUnchanged(file_, expected);
}

void InPlaceChange::write(std::span<const ByteChange> changes) const {
    const std::string& fileName = fileName_;
    const LockedFile& file = file_;
    Bytes after = expected_;
    std::vector<int> before;
    try {
        for (const ByteChange& change : changes) {
            before.push_back(file.readByte(change.offset));
            file.writeByte(change.offset, change.value);
            after.at(static_cast<std::size_t>(change.offset)) = change.value;
        }
    } catch (const EVelmoraError&) {
        PutBack(file, changes.first(before.size()), before);
        throw;
    }
    KeepModeBits(file);
    Confirm(FlushFile(file.fd()), fileName);
    if (!file.stillNamed() || !file.holdsNow(after)) {
        PutBack(file, changes, before);
        throw EWrittenOverError(fileName);
    }
}

void InPlaceChange::replaceWhole(const Bytes& replacement) const {
    CopyOver(file_, expected_, replacement);
    if (!file_.stillNamed() || !file_.holdsNow(replacement)) {
        throw EWrittenOverError(fileName_);
    }
}

void ChangeInPlace(const std::string& fileName, const Bytes& expected,
                   std::span<const ByteSpan> required, std::span<const ByteChange> changes) {
    InPlaceChange(fileName, expected, required).write(changes);
}
