#pragma once

// The game's name codec: which glyph each byte value shows, and the conversions between a text
// and its bytes, on bytes held in memory.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

// Byte values of a game text: one glyph string per byte value, indexed 0 to 255.
using GlyphTable = std::array<std::string, 256>;

// The longest game text the codec reads or writes, in bytes.
inline constexpr int MaxTextCount = 21;

// Fills the table with the game's glyphs: digits, both cases of letters, "!", "?", the two-letter
// glyph "il" at 205 and 206, and a blank for every other byte.
void FillCharTable(GlyphTable& table);

// The game's glyph table, filled once: the one every name above the byte routines is read and
// written with.
const GlyphTable& GameGlyphs();

// The joined glyphs of the bytes, and the codes of the first count characters filled up with
// blanks (EConvertError for a character without one, ERangeError when count is beyond
// MaxTextCount).
std::string DecodeText(std::span<const std::uint8_t> bytes, const GlyphTable& table);
std::vector<int> EncodeText(const std::string& text, int count, const GlyphTable& table);

// A count beyond MaxTextCount is refused with ERangeError.
void RequireTextCount(int count);

// What a caller needs to know before it hands a text to the codec.
struct TextCheck {
    std::vector<std::string> uncodable; // characters without a code, in order of appearance
    bool fits = true;                   // at most count characters
    bool writable() const { return fits && uncodable.empty(); }
};

TextCheck CheckText(const std::string& text, int count, const GlyphTable& table);

// True when the one character ch (UTF-8) has a glyph code.
bool HasGlyphCode(const std::string& ch, const GlyphTable& table);

// The characters of a UTF-8 text, one string each; an invalid byte stands for itself.
std::vector<std::string> SplitCharacters(const std::string& text);
