#include "savestate/Functions.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

EFOpenError::EFOpenError(const std::string& fileName)
    : EVelmoraError("Cannot open file " + fileName) {}

EWriteError::EWriteError() : EVelmoraError("Stream write error") {}

namespace {

constexpr std::string_view Blank = " ";

// Owns one OS file descriptor.
class UniqueFd {
public:
    explicit UniqueFd(int fd) : fd_(fd) {}
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    int get() const { return fd_; }

private:
    int fd_;
};

// One byte cycle's hold on the file: opened without creating or truncating, and locked
// exclusively so that an emulator (or a second editor) holding a lock makes the open fail instead
// of the two interleaving their bytes.
class LockedFile {
public:
    enum class Access { ReadOnly, WriteOnly };

    LockedFile(const std::string& fileName, Access access)
        : fileName_(fileName), fd_(openExisting(fileName, access)) {
        if (fd_.get() < 0 || ::flock(fd_.get(), LOCK_EX | LOCK_NB) != 0) {
            throw EFOpenError(fileName);
        }
    }

    long long size() const {
        struct stat info {};
        if (::fstat(fd_.get(), &info) != 0) {
            throw EReadError("Cannot read the size of file " + fileName_);
        }
        return static_cast<long long>(info.st_size);
    }

    int readByte(int offset) const {
        if (offset >= size()) {
            throw EReadError(shorterMessage("read", offset));
        }
        unsigned char byte = 0;
        if (::pread(fd_.get(), &byte, 1, offset) != 1) {
            throw EReadError("Cannot read byte " + std::to_string(offset) + " of file " +
                             fileName_);
        }
        return byte;
    }

    void writeByte(int offset, unsigned char byte) const {
        // Writing past the end would pad the save state with zeros, which its emulator then
        // rejects or misreads; refuse instead and leave the file as it is.
        if (offset >= size()) {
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

    std::string shorterMessage(const char* verb, int offset) const {
        return FileShorterMessage(verb, offset, fileName_, size());
    }

    static std::string FileShorterMessage(const char* verb, int offset, const std::string& fileName,
                                          long long size) {
        return std::string("Cannot ") + verb + " byte " + std::to_string(offset) + " of file " +
               fileName + ": the file is shorter (" + std::to_string(size) + " bytes)";
    }

private:
    static int openExisting(const std::string& fileName, Access access) {
        const int mode = access == Access::ReadOnly ? O_RDONLY : O_WRONLY;
        return ::open(fileName.c_str(), mode | O_CLOEXEC | O_NOCTTY);
    }

    std::string fileName_;
    UniqueFd fd_;
};

void RequireOffset(int offset) {
    if (offset < 0) {
        throw ERangeError("Offset " + std::to_string(offset) + " is negative");
    }
}

void RequireRange(int value, int maximum, const char* fieldWidth) {
    if (value < 0 || value > maximum) {
        throw ERangeError("Value " + std::to_string(value) + " does not fit " + fieldWidth +
                          " (0 to " + std::to_string(maximum) + ")");
    }
}

} // namespace

void RequireInsideFile(int offset, int count, const std::string& fileName) {
    struct stat info {};
    if (::stat(fileName.c_str(), &info) != 0) {
        return;
    }
    const long long lastOffset = static_cast<long long>(offset) + count - 1;
    if (lastOffset >= info.st_size) {
        const long long firstMissing = info.st_size > offset ? info.st_size : offset;
        throw EWriteError(LockedFile::FileShorterMessage("write", static_cast<int>(firstMissing),
                                                         fileName, info.st_size));
    }
}

namespace {

void WriteBytesAt(int offset, const std::string& fileName, const std::vector<int>& bytes) {
    RequireOffset(offset);
    RequireInsideFile(offset, static_cast<int>(bytes.size()), fileName);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        WriteByteAt(offset + static_cast<int>(i), fileName, bytes[i]);
    }
}

int ReadLittleEndianAt(int offset, const std::string& fileName, int count) {
    RequireOffset(offset);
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

// The highest index whose glyph equals ch wins, so that a blank is written as 255; -1 for none.
int GlyphCode(const std::string& ch, const CharTable& table) {
    int code = -1;
    for (int i = 0; i < static_cast<int>(table.size()); ++i) {
        if (table[static_cast<std::size_t>(i)] == ch) {
            code = i;
        }
    }
    return code;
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
    const LockedFile file(fileName, LockedFile::Access::ReadOnly);
    return file.readByte(offset);
}

void WriteByteAt(int offset, const std::string& fileName, int value) {
    if (value > 255) {
        return;
    }
    RequireOffset(offset);
    const LockedFile file(fileName, LockedFile::Access::WriteOnly);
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

void FillCharTable(CharTable& table) {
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

void ReadTextAt(int offset, const std::string& fileName, int count, const CharTable& table,
                std::string& text) {
    std::vector<int> bytes;
    for (int i = 0; i < count; ++i) {
        bytes.push_back(ReadByteAt(offset + i, fileName));
    }
    std::string joined;
    for (const int byte : bytes) {
        joined += table[static_cast<std::size_t>(byte)];
    }
    text = joined;
}

void WriteTextAt(int offset, const std::string& fileName, int count, const std::string& text,
                 const CharTable& table) {
    if (count <= 0) {
        return;
    }
    std::vector<std::string> characters = SplitCharacters(text);
    characters.resize(std::max(characters.size(), static_cast<std::size_t>(count)),
                      std::string(Blank));
    std::vector<int> codes;
    for (int i = 0; i < count; ++i) {
        const std::string& ch = characters[static_cast<std::size_t>(i)];
        const int code = GlyphCode(ch, table);
        if (code < 0) {
            throw EConvertError("The character \"" + ch + "\" cannot be stored in a name");
        }
        codes.push_back(code);
    }
    WriteBytesAt(offset, fileName, codes);
}

TextCheck CheckText(const std::string& text, int count, const CharTable& table) {
    TextCheck check;
    const std::vector<std::string> characters = SplitCharacters(text);
    check.fits = static_cast<int>(characters.size()) <= count;
    for (const std::string& ch : characters) {
        const bool known =
            std::find(check.uncodable.begin(), check.uncodable.end(), ch) != check.uncodable.end();
        if (!known && !HasGlyphCode(ch, table)) {
            check.uncodable.push_back(ch);
        }
    }
    return check;
}

bool HasGlyphCode(const std::string& ch, const CharTable& table) {
    return GlyphCode(ch, table) >= 0;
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
