/*
 * Reads and writes fields straight in a save-state file, and converts names between UTF-8 text and
 * glyph codes. Fields of several bytes come down to one ReadByteAt or WriteByteAt per byte, each
 * of which opens and releases the file for itself. Since such a write is not a single step, its
 * value or text and its place in the file are checked before the first byte goes out. EncodeText
 * and DecodeText work on memory alone; the text routines for files add only the byte access and
 * the checks of the offsets.
 */
#include "savestate/Functions.h"

#include "savestate/LockedFile.h"
#include "savestate/WholeFile.h"

#include <algorithm>
#include <limits>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace {

constexpr std::string_view Blank = " ";

// Wider than int on purpose: comparing with it makes the sums of offset and count 64-bit safe from
// overflow.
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
    // The last byte counts, not the one behind it: at offset 2147483646 a field of 2 bytes is
    // accepted and one of 3 is refused.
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

// A count of zero or less passes; the callers treat it as an empty text.
void RequireTextCount(int count) {
    if (count > MaxTextCount) {
        throw ERangeError("A text of " + std::to_string(count) + " bytes is longer than any (" +
                          std::to_string(MaxTextCount) + " at most)");
    }
}

} // namespace

// The lock lasts only until this returns, so the byte writes that follow can open the file again
// for themselves.
void RequireInsideFile(int offset, int count, const std::string& fileName, FileAccess access) {
    RequireSpan(offset, count);
    const LockedFile file(fileName, access);
    const ByteSpan span{offset, count};
    RequireSpansInside({&span, 1}, file.size(), fileName);
}

// Names the first offset that is missing. In a file of 100 bytes, 4 bytes at 98 fail with offset
// 100, and 4 bytes at 120 fail with offset 120.
void RequireSpansInside(std::span<const ByteSpan> spans, long long size,
                        const std::string& fileName) {
    for (const ByteSpan& span : spans) {
        const long long last = static_cast<long long>(span.offset) + span.count - 1;
        if (span.offset < 0 || last >= size) {
            throw EWriteError(LockedFile::ShorterMessage(
                "write", std::max<long long>(size, span.offset), fileName, size));
        }
    }
}

// Opening is the whole test: the constructor raises the failure, and the lock goes with the object
// at the closing brace.
void RequireWritable(const std::string& fileName) {
    const LockedFile file(fileName, FileAccess::ReadWrite);
}

namespace {

void WriteBytesAt(int offset, const std::string& fileName, const std::vector<int>& bytes) {
    const int count = static_cast<int>(bytes.size());
    // Checks the whole span first, so that a field reaching past the end of the file is refused
    // before its first half is written.
    RequireInsideFile(offset, count, fileName, FileAccess::Write);
    for (int i = 0; i < count; ++i) {
        WriteByteAt(offset + i, fileName, bytes[static_cast<std::size_t>(i)]);
    }
}

// The byte at the lowest offset is the least significant: 34 12 reads as 0x1234. The callers ask
// for 2 or 3 bytes, so the sign bit of an int is not reached.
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
        // Assignment, not insertion, lets a later index replace an earlier one; emplace would keep
        // the first.
        codes[table[static_cast<std::size_t>(i)]] = i;
    }
    return codes;
}

int GlyphCode(const std::string& ch, const std::unordered_map<std::string, int>& codes) {
    const auto found = codes.find(ch);
    return found == codes.end() ? -1 : found->second;
}

// Judges by the lead byte alone; SplitCharacters checks the bytes behind it. A stray continuation
// byte such as 0x80 matches no pattern and counts as one character.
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
    // A value above 255 leaves the file unopened and raises nothing, so callers that need a
    // failure must check the range beforehand, as WriteWordAt does.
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
    // Checked before the file is touched; LittleEndianBytes would otherwise drop the higher bits
    // silently.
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
    // Blanks go in first, because the glyphs below overwrite their own places.
    for (int i = 0; i < 256; ++i) {
        table[static_cast<std::size_t>(i)] = Blank;
    }
    for (int i = 0; i < 10; ++i) {
        table[static_cast<std::size_t>(128 + i)] = std::string(1, static_cast<char>('0' + i));
    }
    // The ranges join without a gap: "0" to "9" take 128 to 137, capitals 138 to 163 and small
    // letters 164 to 189.
    for (int i = 0; i < 26; ++i) {
        table[static_cast<std::size_t>(138 + i)] = std::string(1, static_cast<char>('A' + i));
        table[static_cast<std::size_t>(164 + i)] = std::string(1, static_cast<char>('a' + i));
    }
    table[190] = "!";
    table[191] = "?";
    // These two are for reading only in practice: SplitCharacters yields "i" and "l" apart, so a
    // name read with byte 205 is written back as 172 and 175 and needs one byte more.
    table[205] = "il";
    table[206] = "il";
}

const GlyphTable& GameGlyphs() {
    // A local static is filled on first use, and only once even when several threads ask at the
    // same time.
    static const GlyphTable table = [] {
        GlyphTable filled;
        FillCharTable(filled);
        return filled;
    }();
    return table;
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
    // Pads a short text and leaves a long one alone. "AB" with count 4 and the game's table gives
    // 138, 139, 255, 255.
    characters.resize(std::max(characters.size(), static_cast<std::size_t>(count)),
                      std::string(Blank));
    // Characters beyond count are not looked at, so one without a code raises nothing there.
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
    // An empty field has no last byte to check; the text then becomes empty without the file being
    // opened.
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
    // Encoding comes before any access to the file, so a character without a code leaves the file
    // as it was.
    const std::vector<int> codes = EncodeText(text, count, table);
    if (codes.empty()) {
        return;
    }
    RequireSpan(offset, count);
    WriteBytesAt(offset, fileName, codes);
}

// Looks at the whole text, unlike EncodeText, so characters beyond count are reported as well.
TextCheck CheckText(const std::string& text, int count, const GlyphTable& table) {
    TextCheck check;
    const auto glyphCodes = GlyphCodes(table);
    const std::vector<std::string> characters = SplitCharacters(text);
    check.fits = static_cast<int>(characters.size()) <= count;
    std::unordered_set<std::string> reported;
    for (const std::string& ch : characters) {
        // insert tells whether the character is new, which lists a repeated one only once, at its
        // first place.
        if (GlyphCode(ch, glyphCodes) < 0 && reported.insert(ch).second) {
            check.uncodable.push_back(ch);
        }
    }
    return check;
}

// Searches the table's entries themselves, so the two-letter "il" counts as having a code here.
bool HasGlyphCode(const std::string& ch, const GlyphTable& table) {
    return std::find(table.begin(), table.end(), ch) != table.end();
}

std::vector<std::string> SplitCharacters(const std::string& text) {
    std::vector<std::string> characters;
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t length =
            static_cast<std::size_t>(Utf8SequenceLength(static_cast<unsigned char>(text[i])));
        // A sequence cut off by the end of the text is taken byte by byte.
        if (i + length > text.size()) {
            length = 1;
        }
        for (std::size_t k = 1; k < length; ++k) {
            // Each byte after the lead must look like 10xxxxxx. C3 A9 stays one character, while
            // C3 21 becomes the lone byte C3 and then "!".
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) {
                length = 1;
                break;
            }
        }
        characters.push_back(text.substr(i, length));
        // The length is at least 1 here, so the loop ends, and joining the pieces gives the text
        // back unchanged.
        i += length;
    }
    return characters;
}
