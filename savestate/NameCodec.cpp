/*
 * Converts between name bytes and UTF-8 text through a table of 256 glyph strings. Decoding joins
 * table entries; encoding splits the text into characters and looks each one up in a map built by
 * inverting the table. CheckText repeats that split and lookup without throwing, so a caller can
 * learn beforehand which characters have no code and whether the text is too long. A two-letter
 * glyph does not survive a round trip as one byte: 205 decodes to "il", which encodes as 172 and
 * 175.
 */
#include "savestate/NameCodec.h"

#include "savestate/Errors.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace {

constexpr std::string_view Blank = " ";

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
    // A continuation byte or one from 0xF8 up counts as one byte, so the split loop still moves
    // forward.
    return 1;
}

} // namespace

void RequireTextCount(int count) {
    if (count > MaxTextCount) {
        throw ERangeError("A text of " + std::to_string(count) + " bytes is longer than any (" +
                          std::to_string(MaxTextCount) + " at most)");
    }
}

void FillCharTable(GlyphTable& table) {
    // Blanks go in first because the steps below overwrite only the bytes that have a glyph of
    // their own.
    for (int i = 0; i < 256; ++i) {
        table[static_cast<std::size_t>(i)] = Blank;
    }
    for (int i = 0; i < 10; ++i) {
        table[static_cast<std::size_t>(128 + i)] = std::string(1, static_cast<char>('0' + i));
    }
    // Capitals take 138 to 163 and small letters 164 to 189, so "C" is 140 and "c" is 166.
    for (int i = 0; i < 26; ++i) {
        table[static_cast<std::size_t>(138 + i)] = std::string(1, static_cast<char>('A' + i));
        table[static_cast<std::size_t>(164 + i)] = std::string(1, static_cast<char>('a' + i));
    }
    table[190] = "!";
    table[191] = "?";
    table[205] = "il";
    table[206] = "il";
}

const GlyphTable& GameGlyphs() {
    // Filled on the first call; the reference stays good until the program ends.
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
    // The larger of the two sizes is taken so that resize only pads. Characters beyond count are
    // neither encoded nor looked up: "ABC" with a count of 2 gives 138 and 139.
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

TextCheck CheckText(const std::string& text, int count, const GlyphTable& table) {
    TextCheck check;
    const auto glyphCodes = GlyphCodes(table);
    const std::vector<std::string> characters = SplitCharacters(text);
    check.fits = static_cast<int>(characters.size()) <= count;
    std::unordered_set<std::string> reported;
    for (const std::string& ch : characters) {
        // The set is reached only by characters without a code, and insert succeeds once for each,
        // so a repeated one is reported once.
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
        // A sequence cut off by the end of the text is taken byte by byte, which also keeps the
        // reads below inside the text.
        if (i + length > text.size()) {
            length = 1;
        }
        // A lead byte without its continuation bytes stands alone: 0xC3 followed by "A" gives two
        // characters, and "A" is not swallowed.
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
