#include "savestate/LockedFile.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

void UniqueFd::reset(int fd) {
    if (fd_ >= 0) {
        ::close(fd_);
    }
    fd_ = fd;
}

namespace {

// How long a cycle waits for a lock that another program, or a reader of this process's open
// files, holds for a moment: a lock that is still held after that is reported.
constexpr std::chrono::milliseconds LockWait{1000};
constexpr std::chrono::microseconds FirstPause{500};
constexpr std::chrono::microseconds LongestPause{32000};

// How often a hold follows the name to a file that replaced the one it locked.
constexpr int RenameRetries = 8;

std::string SystemWords(int error) {
    std::string words = std::strerror(error);
    if (!words.empty()) {
        words[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(words[0])));
    }
    return words;
}

bool IsBusy(int error) {
    return error == EWOULDBLOCK || error == EAGAIN || error == EACCES;
}

int OpenFlags(FileAccess access) {
    switch (access) {
    case FileAccess::Read:
        return O_RDONLY;
    case FileAccess::Write:
        return O_WRONLY;
    case FileAccess::ReadWrite:
        break;
    }
    return O_RDWR;
}

} // namespace

namespace {

// Moves size bytes by calls of move(done), each moving some of what is left after done.
template <typename Move> int MoveFully(std::size_t size, int endedEarly, Move move) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t moved = move(done);
        if (moved < 0 && errno == EINTR) {
            continue;
        }
        if (moved <= 0) {
            return moved < 0 ? errno : endedEarly;
        }
        done += static_cast<std::size_t>(moved);
    }
    return 0;
}

off_t At(long long at, std::size_t done) {
    return static_cast<off_t>(at + static_cast<long long>(done));
}

} // namespace

int ReadFully(int fd, std::span<std::uint8_t> bytes, long long at) {
    return MoveFully(bytes.size(), ENODATA, [&](std::size_t done) {
        return ::pread(fd, bytes.data() + done, bytes.size() - done, At(at, done));
    });
}

int WriteFully(int fd, std::span<const std::uint8_t> bytes, long long at) {
    return MoveFully(bytes.size(), ENOSPC, [&](std::size_t done) {
        return ::pwrite(fd, bytes.data() + done, bytes.size() - done, At(at, done));
    });
}

std::string OpenFailureReason(int error) {
    switch (error) {
    case ENOENT:
        return "no such file";
    case EACCES:
    case EPERM:
        return "permission denied";
    case EISDIR:
        return "it is a folder";
    case ENXIO: // a FIFO without a reader, a device without its hardware
        return "it is not a regular file";
    case ENOTDIR:
        return "a part of its path is not a folder";
    case ELOOP:
        return "its symbolic links lead round in a circle";
    case ENAMETOOLONG:
        return "its name is too long";
    case EROFS:
        return "the disk is read-only";
    case ETXTBSY:
    case EWOULDBLOCK:
        return std::string(EFileBusyError::Reason);
    default:
        break;
    }
    return SystemWords(error);
}

std::string WriteFailureReason(int error) {
    switch (error) {
    case ENOSPC:
        return "no space left on the disk";
    case EDQUOT:
        return "the disk quota is used up";
    case EROFS:
        return "the disk is read-only";
    case EACCES:
    case EPERM:
        return "permission denied";
    case EFBIG:
        return "the file would be too large";
    case EPIPE:
        return "its reader has closed it";
    default:
        break;
    }
    return SystemWords(error);
}

LockedFile::LockedFile(const std::string& path, FileAccess access, Identity identity,
                       const std::string& shownName)
    : path_(path), shownName_(shownName.empty() ? path : shownName) {
    Attempt attempt = tryOpen(access, identity);
    for (int retry = 0; attempt == Attempt::Renamed && retry < RenameRetries; ++retry) {
        attempt = tryOpen(access, identity);
    }
    if (attempt == Attempt::Busy) {
        attempt = waitForLocks(access, identity);
    }
    if (attempt != Attempt::Taken) {
        fd_.reset();
        refuse(attempt);
    }
}

void LockedFile::refuse(Attempt attempt) const {
    if (attempt == Attempt::Busy) {
        throw EFileBusyError(shownName_);
    }
    if (notRegular_) {
        throw EFOpenError(shownName_,
                          S_ISDIR(info_.st_mode) ? "it is a folder" : "it is not a regular file");
    }
    if (attempt == Attempt::Renamed) {
        throw EFileBusyError(shownName_);
    }
    throw EFOpenError(shownName_, OpenFailureReason(error_));
}

namespace {

// An open-file-description lock over the whole file, beside the flock: programs that lock with
// fcntl see this one, and it fails while one of theirs is held.
bool TakeRecordLock(int fd, FileAccess access, int& error) {
    struct flock lock {};
    lock.l_type = access == FileAccess::Read ? F_RDLCK : F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (::fcntl(fd, F_OFD_SETLK, &lock) != 0) {
        error = errno;
        return false;
    }
    if (access != FileAccess::Read) {
        return true;
    }
    // A read lock coexists with another program's read lock; ask whether a write lock would
    // be refused, so that any lock held elsewhere stops a read as it stops a write.
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    if (::fcntl(fd, F_OFD_GETLK, &probe) != 0) {
        error = errno;
        return false;
    }
    error = EWOULDBLOCK;
    return probe.l_type == F_UNLCK;
}

} // namespace

LockedFile::Attempt LockedFile::tryOpen(FileAccess access, Identity identity) {
    if (fd_.get() < 0) {
        fd_.reset(::open(path_.c_str(), OpenFlags(access) | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
        if (fd_.get() < 0) {
            error_ = errno;
            // Another program's lease on the file makes a non-blocking open wait its turn.
            return error_ == EWOULDBLOCK ? Attempt::Busy : Attempt::Failed;
        }
    }
    if (::flock(fd_.get(), LOCK_EX | LOCK_NB) != 0) {
        error_ = errno;
        return IsBusy(error_) ? Attempt::Busy : Attempt::Failed;
    }
    int recordError = 0;
    if (!TakeRecordLock(fd_.get(), access, recordError)) {
        // Hold nothing while waiting, so that a program taking the two locks in the other order
        // is not kept waiting by this one.
        ::flock(fd_.get(), LOCK_UN);
        error_ = recordError;
        return IsBusy(recordError) ? Attempt::Busy : Attempt::Failed;
    }
    if (::fstat(fd_.get(), &info_) != 0) {
        error_ = errno;
        return Attempt::Failed;
    }
    if (!S_ISREG(info_.st_mode)) {
        notRegular_ = true;
        return Attempt::Failed;
    }
    if (identity == Identity::StillNamed && !stillNamed()) {
        fd_.reset();
        return Attempt::Renamed;
    }
    return Attempt::Taken;
}

// A lock held for a moment elsewhere is waited for, with growing pauses, for LockWait.
LockedFile::Attempt LockedFile::waitForLocks(FileAccess access, Identity identity) {
    const auto deadline = std::chrono::steady_clock::now() + LockWait;
    std::chrono::microseconds pause = FirstPause;
    for (;;) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) {
            return Attempt::Busy;
        }
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
        pause = std::min(pause * 2, LongestPause);
        const Attempt attempt = tryOpen(access, identity);
        if (attempt != Attempt::Busy && attempt != Attempt::Renamed) {
            return attempt;
        }
    }
}

bool NamesTheFile(const std::string& path, const struct stat& file) {
    struct stat named {};
    return ::stat(path.c_str(), &named) == 0 && named.st_dev == file.st_dev &&
           named.st_ino == file.st_ino;
}

bool LockedFile::stillNamed() const {
    return NamesTheFile(path_, info_);
}

int LockedFile::readByte(int offset) const {
    std::uint8_t byte = 0;
    const int error = ReadFully(fd_.get(), {&byte, 1}, offset);
    if (error == ENODATA) {
        throw EReadError(shorterMessage("read", offset));
    }
    if (error != 0) {
        throw EReadError("Cannot read byte " + std::to_string(offset) + " of file " + shownName_ +
                         ": " + SystemWords(error));
    }
    return byte;
}

void LockedFile::writeByte(int offset, unsigned char byte) const {
    // Writing past the end would pad the save state with zeros, which its emulator then rejects
    // or misreads; refuse instead and leave the file as it is.
    if (offset >= size()) {
        throw EWriteError(shorterMessage("write", offset));
    }
    const std::uint8_t value = byte;
    if (const int error = WriteFully(fd_.get(), {&value, 1}, offset); error != 0) {
        throw EWriteError("Stream write error: cannot write file " + shownName_ + ": " +
                          WriteFailureReason(error));
    }
}

std::vector<std::uint8_t> LockedFile::readAll(std::size_t largest, std::size_t count) const {
    if (size() < 0 || static_cast<unsigned long long>(size()) > largest) {
        throw EFormatError::LargerThanAnyState(
            shownName_, static_cast<unsigned long long>(std::max(0LL, size())));
    }
    std::vector<std::uint8_t> bytes(std::min(static_cast<std::size_t>(size()), count));
    const int error = ReadFully(fd_.get(), bytes, 0);
    if (error != 0) {
        throw EReadError("Cannot read file " + shownName_ + ": " +
                         (error == ENODATA ? std::string("it ended early") : SystemWords(error)));
    }
    return bytes;
}

bool LockedFile::holdsNow(const std::vector<std::uint8_t>& bytes) const {
    struct stat now {};
    if (::fstat(fd_.get(), &now) != 0 || now.st_size != static_cast<off_t>(bytes.size())) {
        return false;
    }
    std::vector<std::uint8_t> held(bytes.size());
    if (ReadFully(fd_.get(), held, 0) != 0) {
        return false;
    }
    char beyond = 0;
    return held == bytes && ::pread(fd_.get(), &beyond, 1, static_cast<off_t>(held.size())) == 0;
}

std::string LockedFile::ShorterMessage(const char* verb, long long offset,
                                       const std::string& fileName, long long size) {
    return std::string("Cannot ") + verb + " byte " + std::to_string(offset) + " of file " +
           fileName + ": the file is shorter (" + std::to_string(size) + " bytes)";
}
