#pragma once

// One hold on a save-state file, shared by the byte cycles and the whole-file reads and
// replacements: the file opened without creating or truncating it, only when it is a regular
// file, and locked exclusively, so that an emulator (or a second editor) holding a lock makes the
// open fail instead of the two interleaving their bytes.

#include "savestate/Errors.h"

#include <cstdint>
#include <span>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

// What a cycle opens the file for. Save and the quick actions ask for both before their first
// byte, so that a file they could write but not read back is refused before anything changes.
enum class FileAccess { Read, Write, ReadWrite };

// Owns one OS file descriptor.
class UniqueFd {
public:
    explicit UniqueFd(int fd = -1) : fd_(fd) {}
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        reset(other.release());
        return *this;
    }
    ~UniqueFd() { reset(); }
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }
    void reset(int fd = -1);

private:
    int fd_;
};

// Every byte of the span moved from or to the file at offset at, going on after a signal and a
// short transfer: the one loop of every read and write of a save state. 0, or the errno of the
// transfer that failed: ENODATA when the file ended first, ENOSPC when nothing more was written.
int ReadFully(int fd, std::span<std::uint8_t> bytes, long long at);
int WriteFully(int fd, std::span<const std::uint8_t> bytes, long long at);

// The player's words for why the system refused to open a file (an errno value).
std::string OpenFailureReason(int error);
// The player's words for why the system refused to write or flush one.
std::string WriteFailureReason(int error);

// Whether the path leads to the file now: the same device and inode, whatever the name says.
bool NamesTheFile(const std::string& path, const struct stat& file);

class LockedFile {
public:
    // Whether the hold must be on the file that the name leads to when the locks are taken.
    // A program that replaces the file by renaming a new one over it leaves a locker of the old
    // one holding a file that no longer has the name; such a hold is let go and the name opened
    // again.
    enum class Identity { AsOpened, StillNamed };

    // shownName is the file as the player named it, for every message; path is what is opened.
    LockedFile(const std::string& path, FileAccess access, Identity identity = Identity::AsOpened,
               const std::string& shownName = {});

    int fd() const { return fd_.get(); }
    long long size() const { return static_cast<long long>(info_.st_size); }
    const struct stat& info() const { return info_; }
    const std::string& shownName() const { return shownName_; }

    // A byte past the end reads as nothing; only then is the size asked for its message.
    int readByte(int offset) const;
    void writeByte(int offset, unsigned char byte) const;

    // The file's first bytes, all of them unless count says fewer, as it was when the locks were
    // taken; a file larger than largest is refused before anything is read.
    std::vector<std::uint8_t> readAll(std::size_t largest,
                                      std::size_t count = static_cast<std::size_t>(-1)) const;

    // Whether the file holds exactly these bytes now, and the name still leads to it.
    bool holdsNow(const std::vector<std::uint8_t>& bytes) const;
    bool stillNamed() const;

    std::string shorterMessage(const char* verb, long long offset) const {
        return ShorterMessage(verb, offset, shownName_, size());
    }
    static std::string ShorterMessage(const char* verb, long long offset,
                                      const std::string& fileName, long long size);

private:
    enum class Attempt { Taken, Busy, Failed, Renamed };

    Attempt tryOpen(FileAccess access, Identity identity);
    Attempt waitForLocks(FileAccess access, Identity identity);
    [[noreturn]] void refuse(Attempt attempt) const;

    std::string path_;
    std::string shownName_;
    UniqueFd fd_;
    struct stat info_ {};
    int error_ = 0;           // errno of the open that failed
    bool notRegular_ = false; // the name is a folder, a device, a FIFO …
};
