/*
 * Reads and writes single bytes, little-endian numbers of two or three bytes, and texts at offsets
 * of a save-state file. Wider reads go through ReadByteAt and wider writes through WriteBytesAt,
 * which checks the whole span before it hands each byte to WriteByteAt. Each byte takes and drops
 * its own LockedFile, so no lock may be held around these calls: it would conflict with the next
 * one, even within this process. Arguments are checked before the file is opened.
 */
#include "savestate/Functions.h"

#include "savestate/Bytes.h"
#include "savestate/LockedFile.h"
#include "savestate/WholeFile.h"

#include <algorithm>
#include <array>
#include <limits>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace {

constexpr long long LastOffset = std::numeric_limits<int>::max();

void RequireOffset(int offset) {
    if (offset < 0) {
        throw ERangeError("Offset " + std::to_string(offset) + " is negative");
    }
}

// A field of count bytes at offset: every one of its positions must be an offset, so that no
// position computed inside it overflows and no half of it is written before the failure.
void RequireSpan(int offset, int count) {
    RequireOffset(offset);
    // Widened before adding, since the sum could overflow an int. The last byte counts, not the
    // one after it: at offset 2147483646 a count of 2 ends on 2147483647 and passes, a count of 3
    // is refused.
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

} // namespace

void RequireInsideFile(int offset, int count, const std::string& fileName, FileAccess access) {
    RequireSpan(offset, count);
    // This hold ends on return, which frees the lock for the byte writes that follow.
    const LockedFile file(fileName, access);
    const ByteSpan span{offset, count};
    RequireSpansInside({&span, 1}, file.size(), fileName);
}

void RequireSpansInside(std::span<const ByteSpan> spans, long long size,
                        const std::string& fileName) {
    for (const ByteSpan& span : spans) {
        const long long last = static_cast<long long>(span.offset) + span.count - 1;
        if (span.offset < 0 || last >= size) {
            // Names the first byte that is missing: in a file of 100 bytes, a span of 4 at 98
            // reports byte 100, while a span starting at 120 reports byte 120.
            throw EWriteError(LockedFile::ShorterMessage(
                "write", std::max<long long>(size, span.offset), fileName, size));
        }
    }
}

void RequireWritable(const std::string& fileName) {
    const LockedFile file(fileName, FileAccess::ReadWrite);
}

namespace {

void WriteBytesAt(int offset, const std::string& fileName, const std::vector<int>& bytes) {
    const int count = static_cast<int>(bytes.size());
    RequireInsideFile(offset, count, fileName, FileAccess::Write);
    for (int i = 0; i < count; ++i) {
        WriteByteAt(offset + i, fileName, bytes[static_cast<std::size_t>(i)]);
    }
}

// The widest number a routine reads or writes: a triple.
constexpr int WidestNumber = 3;

int ReadLittleEndianAt(int offset, const std::string& fileName, int count) {
    RequireSpan(offset, count);
    // Count must not exceed WidestNumber, the size of this array. The bytes are read under
    // separate locks, so another program may write between them.
    std::array<std::uint8_t, WidestNumber> bytes{};
    for (int i = 0; i < count; ++i) {
        bytes[static_cast<std::size_t>(i)] =
            static_cast<std::uint8_t>(ReadByteAt(offset + i, fileName));
    }
    return static_cast<int>(LittleEndianAt(bytes, 0, static_cast<std::size_t>(count)));
}

std::vector<int> LittleEndianBytes(int value, int count) {
    std::array<std::uint8_t, WidestNumber> bytes{};
    // The low byte comes first: 0x1234 with a count of 2 gives 0x34, 0x12.
    PutLittleEndian(bytes, 0, static_cast<std::size_t>(count), static_cast<std::uint32_t>(value));
    return {bytes.begin(), bytes.begin() + count};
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
    // Two bytes cannot carry higher bits, so without this check 65536 would be stored as 0.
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

void ReadTextAt(int offset, const std::string& fileName, int count, const GlyphTable& table,
                std::string& text) {
    RequireTextCount(count);
    // A count of 0 has no last byte to check: the offset is ignored, the file is not opened and
    // text becomes the decoding of no bytes.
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
    // With nothing to write, neither the offset nor the file is checked.
    if (codes.empty()) {
        return;
    }
    RequireSpan(offset, count);
    WriteBytesAt(offset, fileName, codes);
}
