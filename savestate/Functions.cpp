#include "savestate/Functions.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <limits>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>

EFOpenError::EFOpenError(const std::string& fileName)
    : EVelmoraError("Cannot open file " + fileName) {}

EFOpenError::EFOpenError(const std::string& fileName, const std::string& reason)
    : EVelmoraError("Cannot open file " + fileName + ": " + reason) {}

EWriteError::EWriteError() : EVelmoraError("Stream write error") {}

namespace {

constexpr std::string_view Blank = " ";

// How long a cycle waits for a lock that another program, or a reader of this process's open
// files, holds for a moment: a lock that is still held after that is reported.
constexpr std::chrono::milliseconds LockWait{1000};
constexpr std::chrono::microseconds FirstPause{500};
constexpr std::chrono::microseconds LongestPause{32000};

constexpr long long LastOffset = std::numeric_limits<int>::max();

// Owns one OS file descriptor.
class UniqueFd {
public:
    explicit UniqueFd(int fd = -1) : fd_(fd) {}
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() { reset(); }
    int get() const { return fd_; }
    void reset(int fd = -1) {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = fd;
    }

private:
    int fd_;
};

bool IsBusy(int error) {
    return error == EWOULDBLOCK || error == EAGAIN || error == EACCES;
}

enum class Attempt { Taken, Busy, Failed };

// An open-file-description lock over the whole file, beside the flock: programs that lock with
// fcntl see this one, and it fails while one of theirs is held.
Attempt TakeRecordLock(int fd, FileAccess access) {
    struct flock lock {};
    lock.l_type = access == FileAccess::Read ? F_RDLCK : F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (::fcntl(fd, F_OFD_SETLK, &lock) != 0) {
        return IsBusy(errno) ? Attempt::Busy : Attempt::Failed;
    }
    if (access != FileAccess::Read) {
        return Attempt::Taken;
    }
    // A read lock coexists with another program's read lock; ask whether a write lock would
    // be refused, so that any lock held elsewhere stops a read as it stops a write.
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    if (::fcntl(fd, F_OFD_GETLK, &probe) != 0) {
        return Attempt::Failed;
    }
    return probe.l_type == F_UNLCK ? Attempt::Taken : Attempt::Busy;
}

Attempt TakeLocks(int fd, FileAccess access) {
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        return IsBusy(errno) ? Attempt::Busy : Attempt::Failed;
    }
    const Attempt record = TakeRecordLock(fd, access);
    if (record != Attempt::Taken) {
        // Hold nothing while waiting, so that a program taking the two locks in the other order
        // is not kept waiting by this one.
        ::flock(fd, LOCK_UN);
    }
    return record;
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

// One cycle's hold on the file: opened without creating or truncating, only when it is a regular
// file, and locked exclusively so that an emulator (or a second editor) holding a lock makes the
// open fail instead of the two interleaving their bytes. Opening never blocks: a FIFO or a device
// typed as the file name is refused at once. The file's kind and size are looked at once, under
// the locks, so that what a cycle decides on is what the file was while it held them.
class LockedFile {
public:
    LockedFile(const std::string& fileName, FileAccess access) : fileName_(fileName) {
        Attempt attempt = tryOpen(access);
        if (attempt == Attempt::Busy) {
            attempt = waitForLocks(access);
        }
        if (attempt != Attempt::Taken) {
            fd_.reset();
            throw EFOpenError(fileName);
        }
    }

    long long size() const { return size_; }

    // A byte past the end reads as nothing; only then is the size asked for its message.
    int readByte(int offset) const {
        unsigned char byte = 0;
        ssize_t got = -1;
        do {
            got = ::pread(fd_.get(), &byte, 1, offset);
        } while (got < 0 && errno == EINTR);
        if (got == 0) {
            throw EReadError(shorterMessage("read", offset));
        }
        if (got != 1) {
            throw EReadError("Cannot read byte " + std::to_string(offset) + " of file " +
                             fileName_);
        }
        return byte;
    }

    void writeByte(int offset, unsigned char byte) const {
        // Writing past the end would pad the save state with zeros, which its emulator then
        // rejects or misreads; refuse instead and leave the file as it is.
        if (offset >= size_) {
            throw EWriteError(shorterMessage("write", offset));
        }
        ssize_t written = -1;
        do {
            written = ::pwrite(fd_.get(), &byte, 1, offset);
        } while (written < 0 && errno == EINTR);
        if (written != 1) {
            throw EWriteError();
        }
    }

    // The file's first bytes, all of them unless count says fewer; a file larger than largest
    // is refused before anything is read.
    std::vector<std::uint8_t> readAll(std::size_t largest,
                                      std::size_t count = static_cast<std::size_t>(-1)) const {
        if (size_ < 0 || static_cast<unsigned long long>(size_) > largest) {
            throw EFormatError(fileName_ + " is larger than any save state (" +
                               std::to_string(size_) + " bytes)");
        }
        std::vector<std::uint8_t> bytes(std::min(static_cast<std::size_t>(size_), count));
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t got = ::pread(fd_.get(), bytes.data() + done, bytes.size() - done,
                                        static_cast<off_t>(done));
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got <= 0) {
                throw EReadError("Cannot read file " + fileName_);
            }
            done += static_cast<std::size_t>(got);
        }
        return bytes;
    }

    mode_t permissions() const { return permissions_; }

    std::string shorterMessage(const char* verb, long long offset) const {
        return ShorterMessage(verb, offset, fileName_, size_);
    }

    static std::string ShorterMessage(const char* verb, long long offset,
                                      const std::string& fileName, long long size) {
        return std::string("Cannot ") + verb + " byte " + std::to_string(offset) + " of file " +
               fileName + ": the file is shorter (" + std::to_string(size) + " bytes)";
    }

private:
    Attempt tryOpen(FileAccess access) {
        if (fd_.get() < 0) {
            fd_.reset(
                ::open(fileName_.c_str(), OpenFlags(access) | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
            if (fd_.get() < 0) {
                // Another program's lease on the file makes a non-blocking open wait its turn.
                return errno == EWOULDBLOCK ? Attempt::Busy : Attempt::Failed;
            }
        }
        const Attempt locks = TakeLocks(fd_.get(), access);
        if (locks != Attempt::Taken) {
            return locks;
        }
        struct stat info {};
        if (::fstat(fd_.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
            return Attempt::Failed;
        }
        size_ = static_cast<long long>(info.st_size);
        permissions_ = info.st_mode & 07777;
        return Attempt::Taken;
    }

    // A lock held for a moment elsewhere is waited for, with growing pauses, for LockWait.
    Attempt waitForLocks(FileAccess access) {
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
            const Attempt attempt = tryOpen(access);
            if (attempt != Attempt::Busy) {
                return attempt;
            }
        }
    }

    const std::string& fileName_;
    UniqueFd fd_;
    long long size_ = 0;
    mode_t permissions_ = 0;
};

void RequireOffset(int offset) {
    if (offset < 0) {
        throw ERangeError("Offset " + std::to_string(offset) + " is negative");
    }
}

// A field of count bytes at offset: every one of its positions must be an offset, so that no
// position computed inside it overflows and no half of it is written before the failure.
void RequireSpan(int offset, int count) {
    RequireOffset(offset);
    if (static_cast<long long>(offset) + count - 1 > LastOffset) {
        throw ERangeError("Offset " + std::to_string(offset) + ": a field of " +
                          std::to_string(count) + " bytes there would end beyond byte " +
                          std::to_string(LastOffset));
    }
}

void RequireRange(int value, int maximum, const char* fieldWidth) {
    if (value < 0 || value > maximum) {
        throw ERangeError("Value " + std::to_string(value) + " does not fit " + fieldWidth +
                          " (0 to " + std::to_string(maximum) + ")");
    }
}

void RequireTextCount(int count) {
    if (count > MaxTextCount) {
        throw ERangeError("A text of " + std::to_string(count) + " bytes is longer than any (" +
                          std::to_string(MaxTextCount) + " at most)");
    }
}

} // namespace

void RequireInsideFile(int offset, int count, const std::string& fileName, FileAccess access) {
    RequireSpan(offset, count);
    const LockedFile file(fileName, access);
    const long long size = file.size();
    const long long last = static_cast<long long>(offset) + count - 1;
    if (last >= size) {
        throw EWriteError(
            LockedFile::ShorterMessage("write", std::max<long long>(size, offset), fileName, size));
    }
}

std::vector<std::uint8_t> ReadWholeFile(const std::string& fileName, std::size_t largest) {
    return LockedFile(fileName, FileAccess::Read).readAll(largest);
}

std::vector<std::uint8_t> ReadFirstBytes(const std::string& fileName, std::size_t count) {
    const LockedFile file(fileName, FileAccess::Read);
    const auto length = static_cast<std::size_t>(std::max<long long>(0, file.size()));
    return file.readAll(length, std::min(length, count));
}

namespace {

// A temporary file beside the one it will replace; removed unless it was renamed into place.
class TemporaryFile {
public:
    explicit TemporaryFile(const std::string& beside) {
        const std::size_t slash = beside.rfind('/');
        const std::string folder = slash == std::string::npos ? "" : beside.substr(0, slash + 1);
        const std::string name = slash == std::string::npos ? beside : beside.substr(slash + 1);
        path_ = folder + "." + name + ".XXXXXX";
        fd_.reset(::mkstemp(path_.data()));
        if (fd_.get() < 0) {
            throw EWriteError("Cannot create a temporary file beside " + beside);
        }
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile() {
        fd_.reset();
        if (!renamed_) {
            ::unlink(path_.c_str());
        }
    }

    void write(const std::vector<std::uint8_t>& bytes, mode_t permissions) {
        if (::fchmod(fd_.get(), permissions) != 0) {
            throw EWriteError("Cannot set the permissions of " + path_);
        }
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t put = ::write(fd_.get(), bytes.data() + done, bytes.size() - done);
            if (put < 0 && errno == EINTR) {
                continue;
            }
            if (put <= 0) {
                throw EWriteError();
            }
            done += static_cast<std::size_t>(put);
        }
        if (::fsync(fd_.get()) != 0) {
            throw EWriteError("Cannot flush " + path_ + " to the disk");
        }
    }

    void renameOver(const std::string& target) {
        if (::rename(path_.c_str(), target.c_str()) != 0) {
            throw EWriteError("Cannot replace file " + target);
        }
        renamed_ = true;
        const std::size_t slash = target.rfind('/');
        const std::string folder = slash == std::string::npos ? "." : target.substr(0, slash + 1);
        const UniqueFd directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (directory.get() >= 0) {
            ::fsync(directory.get());
        }
    }

private:
    std::string path_;
    UniqueFd fd_;
    bool renamed_ = false;
};

} // namespace

void ReplaceWholeFile(const std::string& fileName, const std::vector<std::uint8_t>& expected,
                      const std::vector<std::uint8_t>& replacement) {
    const LockedFile original(fileName, FileAccess::ReadWrite);
    if (original.size() != static_cast<long long>(expected.size()) ||
        original.readAll(expected.size()) != expected) {
        throw EFileChangedError("The file " + fileName +
                                " changed since it was loaded; load it again");
    }
    TemporaryFile next(fileName);
    next.write(replacement, original.permissions());
    next.renameOver(fileName);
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

void WriteBytesAt(int offset, const std::string& fileName, const std::vector<int>& bytes) {
    const int count = static_cast<int>(bytes.size());
    RequireInsideFile(offset, count, fileName, FileAccess::Write);
    for (int i = 0; i < count; ++i) {
        WriteByteAt(offset + i, fileName, bytes[static_cast<std::size_t>(i)]);
    }
}

int ReadLittleEndianAt(int offset, const std::string& fileName, int count) {
    RequireSpan(offset, count);
    int value = 0;
    for (int i = 0; i < count; ++i) {
        value |= ReadByteAt(offset + i, fileName) << (8 * i);
    }
    return value;
}

std::vector<int> LittleEndianBytes(int value, int count) {
    std::vector<int> bytes;
    for (int i = 0; i < count; ++i) {
        bytes.push_back((value >> (8 * i)) & 0xFF);
    }
    return bytes;
}

// The code of every character that has one; the highest index wins, so that a blank is written
// as 255.
std::unordered_map<std::string, int> GlyphCodes(const GlyphTable& table) {
    std::unordered_map<std::string, int> codes;
    for (int i = 0; i < static_cast<int>(table.size()); ++i) {
        codes[table[static_cast<std::size_t>(i)]] = i;
    }
    return codes;
}

int GlyphCode(const std::string& ch, const std::unordered_map<std::string, int>& codes) {
    const auto found = codes.find(ch);
    return found == codes.end() ? -1 : found->second;
}

int Utf8SequenceLength(unsigned char lead) {
    if (lead < 0x80) {
        return 1;
    }
    if ((lead & 0xE0) == 0xC0) {
        return 2;
    }
    if ((lead & 0xF0) == 0xE0) {
        return 3;
    }
    if ((lead & 0xF8) == 0xF0) {
        return 4;
    }
    return 1;
}

} // namespace

int ReadByteAt(int offset, const std::string& fileName) {
    RequireOffset(offset);
    const LockedFile file(fileName, FileAccess::Read);
    return file.readByte(offset);
}

void WriteByteAt(int offset, const std::string& fileName, int value) {
    if (value > 255) {
        return;
    }
    RequireOffset(offset);
    const LockedFile file(fileName, FileAccess::Write);
    file.writeByte(offset, static_cast<unsigned char>(value & 0xFF));
}

int ReadWordAt(int offset, const std::string& fileName) {
    return ReadLittleEndianAt(offset, fileName, 2);
}

void WriteWordAt(int offset, const std::string& fileName, int value) {
    RequireRange(value, 0xFFFF, "a two-byte field");
    WriteBytesAt(offset, fileName, LittleEndianBytes(value, 2));
}

int ReadTripleAt(int offset, const std::string& fileName) {
    return ReadLittleEndianAt(offset, fileName, 3);
}

void WriteTripleAt(int offset, const std::string& fileName, int value) {
    RequireRange(value, 0xFFFFFF, "a three-byte field");
    WriteBytesAt(offset, fileName, LittleEndianBytes(value, 3));
}

void FillCharTable(GlyphTable& table) {
    for (int i = 0; i < 256; ++i) {
        table[static_cast<std::size_t>(i)] = Blank;
    }
    for (int i = 0; i < 10; ++i) {
        table[static_cast<std::size_t>(128 + i)] = std::string(1, static_cast<char>('0' + i));
    }
    for (int i = 0; i < 26; ++i) {
        table[static_cast<std::size_t>(138 + i)] = std::string(1, static_cast<char>('A' + i));
        table[static_cast<std::size_t>(164 + i)] = std::string(1, static_cast<char>('a' + i));
    }
    table[190] = "!";
    table[191] = "?";
    table[205] = "il";
    table[206] = "il";
}

std::string DecodeText(std::span<const std::uint8_t> bytes, const GlyphTable& table) {
    std::string joined;
    for (const std::uint8_t byte : bytes) {
        joined += table[byte];
    }
    return joined;
}

std::vector<int> EncodeText(const std::string& text, int count, const GlyphTable& table) {
    RequireTextCount(count);
    std::vector<int> codes;
    if (count <= 0) {
        return codes;
    }
    const auto glyphCodes = GlyphCodes(table);
    std::vector<std::string> characters = SplitCharacters(text);
    characters.resize(std::max(characters.size(), static_cast<std::size_t>(count)),
                      std::string(Blank));
    for (int i = 0; i < count; ++i) {
        const std::string& ch = characters[static_cast<std::size_t>(i)];
        const int code = GlyphCode(ch, glyphCodes);
        if (code < 0) {
            throw EConvertError("The character \"" + ch + "\" cannot be stored in a name");
        }
        codes.push_back(code);
    }
    return codes;
}

void ReadTextAt(int offset, const std::string& fileName, int count, const GlyphTable& table,
                std::string& text) {
    RequireTextCount(count);
    if (count > 0) {
        RequireSpan(offset, count);
    }
    std::vector<std::uint8_t> bytes;
    for (int i = 0; i < count; ++i) {
        bytes.push_back(static_cast<std::uint8_t>(ReadByteAt(offset + i, fileName)));
    }
    text = DecodeText(bytes, table);
}

void WriteTextAt(int offset, const std::string& fileName, int count, const std::string& text,
                 const GlyphTable& table) {
    const std::vector<int> codes = EncodeText(text, count, table);
    if (codes.empty()) {
        return;
    }
    RequireSpan(offset, count);
    WriteBytesAt(offset, fileName, codes);
}

TextCheck CheckText(const std::string& text, int count, const GlyphTable& table) {
    TextCheck check;
    const auto glyphCodes = GlyphCodes(table);
    const std::vector<std::string> characters = SplitCharacters(text);
    check.fits = static_cast<int>(characters.size()) <= count;
    std::unordered_set<std::string> reported;
    for (const std::string& ch : characters) {
        if (GlyphCode(ch, glyphCodes) < 0 && reported.insert(ch).second) {
            check.uncodable.push_back(ch);
        }
    }
    return check;
}

bool HasGlyphCode(const std::string& ch, const GlyphTable& table) {
    return std::find(table.begin(), table.end(), ch) != table.end();
}

std::vector<std::string> SplitCharacters(const std::string& text) {
    std::vector<std::string> characters;
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t length =
            static_cast<std::size_t>(Utf8SequenceLength(static_cast<unsigned char>(text[i])));
        if (i + length > text.size()) {
            length = 1;
        }
        for (std::size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) {
                length = 1;
                break;
            }
        }
        characters.push_back(text.substr(i, length));
        i += length;
    }
    return characters;
}
