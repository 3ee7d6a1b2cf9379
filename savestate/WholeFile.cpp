// Whole-file reads and the replacement of a container state: the file a player saves is the
// same file afterwards, to every name it has and every program that looks at it.

#include "savestate/Functions.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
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

bool FileVersion::operator==(const FileVersion& other) const = default;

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

using Bytes = std::vector<std::uint8_t>;

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

// The file a name leads to, every symbolic link followed, once: the replacement goes beside it,
// so that a link stays a link and the emulator's own file is the one that changes.
std::string ResolvedTarget(const std::string& fileName) {
    const std::unique_ptr<char, decltype(&std::free)> resolved(
        ::realpath(fileName.c_str(), nullptr), &std::free);
    if (!resolved) {
        throw EFOpenError(fileName, OpenFailureReason(errno));
    }
    return resolved.get();
}

// A temporary's name: short whatever the state's own name is (a name near the system's longest
// would leave no room for more), and the same for every save of one file, so that the next save
// finds what a killed one left.
std::string TemporaryPrefix(const std::string& target) {
    std::uint32_t hash = 2166136261u;
    for (const char ch : target) {
        hash = (hash ^ static_cast<unsigned char>(ch)) * 16777619u;
    }
    std::array<char, 16> hex{};
    std::snprintf(hex.data(), hex.size(), "%08x", hash);
    return ".vz" + std::string(hex.data()) + "-";
}

constexpr std::string_view TemporarySuffix = "XXXXXX";

std::string SystemTemporaryFolder() {
    const char* folder = std::getenv("TMPDIR");
    std::string chosen = folder != nullptr && *folder != '\0' ? folder : "/tmp";
    return chosen.back() == '/' ? chosen : chosen + '/';
}

// Removes the temporaries of earlier saves of the file that were killed before they finished.
// A temporary is locked while its save runs, so one that can be locked is left over.
void RemoveLeftTemporaries(const std::string& folder, const std::string& prefix) {
    const std::unique_ptr<DIR, int (*)(DIR*)> entries(::opendir(folder.c_str()), ::closedir);
    if (!entries) {
        return;
    }
    while (const dirent* entry = ::readdir(entries.get())) {
        const std::string_view name(entry->d_name);
        if (name.size() != prefix.size() + TemporarySuffix.size() || !name.starts_with(prefix)) {
            continue;
        }
        const UniqueFd left(::openat(::dirfd(entries.get()), entry->d_name,
                                     O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat info {};
        if (left.get() < 0 || ::fstat(left.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
            (info.st_uid != ::geteuid() && ::geteuid() != 0) ||
            ::flock(left.get(), LOCK_EX | LOCK_NB) != 0) {
            continue;
        }
        ::unlinkat(::dirfd(entries.get()), entry->d_name, 0);
    }
}

[[noreturn]] void CannotSave(const std::string& shownName, int error) {
    throw EWriteError("Cannot save file " + shownName + ": " + WriteFailureReason(error));
}

void PutAll(int fd, const Bytes& bytes, const std::string& shownName) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t put =
            ::pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put <= 0) {
            CannotSave(shownName, put < 0 ? errno : ENOSPC);
        }
        done += static_cast<std::size_t>(put);
    }
}

void Flush(int fd, const std::string& shownName) {
    if (::fsync(fd) != 0) {
        CannotSave(shownName, errno);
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

// A temporary file of the replacement, locked while it lives, removed unless it was renamed
// into place.
class TemporaryFile {
public:
    // None when the folder does not let this process create a file in it.
    static std::optional<TemporaryFile> In(const std::string& folder, const std::string& prefix,
                                           const std::string& shownName) {
        std::string path = folder + prefix + std::string(TemporarySuffix);
        UniqueFd fd(::mkostemp(path.data(), O_CLOEXEC));
        if (fd.get() < 0) {
            if (errno == EACCES || errno == EPERM || errno == EROFS) {
                return std::nullopt;
            }
            throw EWriteError(
                "Cannot save file " + shownName +
                ": no temporary file can be made beside it: " + WriteFailureReason(errno));
        }
        ::flock(fd.get(), LOCK_EX);
        return TemporaryFile(std::move(path), fd.release());
    }

    TemporaryFile(TemporaryFile&& other) noexcept
        : path_(std::move(other.path_)), fd_(other.fd_.release()), renamed_(other.renamed_) {
        other.renamed_ = true;
    }
    TemporaryFile& operator=(TemporaryFile&&) = delete;
    ~TemporaryFile() {
        if (!renamed_) {
            ::unlink(path_.c_str());
        }
    }

    void write(const Bytes& bytes, const std::string& shownName) const {
        PutAll(fd_.get(), bytes, shownName);
        Flush(fd_.get(), shownName);
    }

    // Makes the temporary what the original is to everyone but its contents: owner, group,
    // every permission bit, extended attributes and ACLs. False when one of them cannot be
    // given by this process.
    bool takeIdentityOf(const LockedFile& original) const {
        const struct stat& info = original.info();
        struct stat own {};
        if (::fstat(fd_.get(), &own) != 0) {
            return false;
        }
        if ((own.st_uid != info.st_uid || own.st_gid != info.st_gid) &&
            ::fchown(fd_.get(), info.st_uid, info.st_gid) != 0) {
            return false;
        }
        // The mode last: a change of owner clears set-user-ID bits, and an ACL sets the group's.
        return CopyAttributes(original.fd(), fd_.get()) &&
               ::fchmod(fd_.get(), info.st_mode & 07777) == 0;
    }

    void renameOver(const std::string& target, const std::string& shownName) {
        if (::rename(path_.c_str(), target.c_str()) != 0) {
            CannotSave(shownName, errno);
        }
        renamed_ = true;
        const UniqueFd folder(::open(FolderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (folder.get() >= 0) {
            ::fsync(folder.get());
        }
    }

private:
    TemporaryFile(std::string path, int fd) : path_(std::move(path)), fd_(fd) {}

    std::string path_;
    UniqueFd fd_;
    bool renamed_ = false;
};

void RequireUnchanged(const LockedFile& original, const Bytes& expected) {
    if (!original.stillNamed() || !original.holdsNow(expected)) {
        throw EFileChangedError("The file " + original.shownName() +
                                " changed since it was loaded; load it again");
    }
}

// Writes the replacement over the file itself. Room for it is taken first, so that a full disk
// refuses before a byte changes; a write that fails after all puts the old bytes back.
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
        Flush(fd, original.shownName());
    } catch (const EWriteError&) {
        PutAll(fd, expected, original.shownName());
        [[maybe_unused]] const int ignored = ::ftruncate(fd, oldSize);
        ::fsync(fd);
        throw;
    }
}

// In place: the flushed temporary holds the whole new state while the file is rewritten, and
// goes only once the file holds it too.
void ReplaceInPlace(const LockedFile& original, const TemporaryFile& copy, const Bytes& expected,
                    const Bytes& replacement) {
    copy.write(replacement, original.shownName());
    RequireUnchanged(original, expected);
    CopyOver(original, expected, replacement);
}

} // namespace

void ReplaceWholeFile(const std::string& fileName, const Bytes& expected,
                      const Bytes& replacement) {
    const std::string target = ResolvedTarget(fileName);
    const LockedFile original(target, FileAccess::ReadWrite, LockedFile::Identity::StillNamed,
                              fileName);
    RequireUnchanged(original, expected);
    const std::string folder = FolderOf(target);
    const std::string prefix = TemporaryPrefix(target);
    RemoveLeftTemporaries(folder, prefix);
    std::optional<TemporaryFile> beside = TemporaryFile::In(folder, prefix, fileName);
    if (beside && original.info().st_nlink == 1 && beside->takeIdentityOf(original)) {
        beside->write(replacement, fileName);
        RequireUnchanged(original, expected);
        beside->renameOver(target, fileName);
        return;
    }
    if (beside) {
        ReplaceInPlace(original, *beside, expected, replacement);
        return;
    }
    const std::string elsewhere = SystemTemporaryFolder();
    RemoveLeftTemporaries(elsewhere, prefix);
    const std::optional<TemporaryFile> copy = TemporaryFile::In(elsewhere, prefix, fileName);
    if (!copy) {
        throw EWriteError("Cannot save file " + fileName +
                          ": no temporary file can be made beside it or in " + elsewhere +
                          ": permission denied");
    }
    ReplaceInPlace(original, *copy, expected, replacement);
}
