#pragma once

// Byte access to a save-state file and the game's name codec.
//
// Every byte is a complete cycle of its own: open the existing file with an exclusive lock, move,
// transfer one byte, close. Nothing keeps a file open or a copy of its bytes between two bytes, so
// an emulator that holds the file is never raced and never sees a stale copy written back.

#include "savestate/Errors.h"
#include "savestate/LockedFile.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

// Byte values of a game text: one glyph string per byte value, indexed 0 to 255.
using GlyphTable = std::array<std::string, 256>;

int ReadByteAt(int offset, const std::string& fileName);
void WriteByteAt(int offset, const std::string& fileName, int value);
int ReadWordAt(int offset, const std::string& fileName);
void WriteWordAt(int offset, const std::string& fileName, int value);
int ReadTripleAt(int offset, const std::string& fileName);
void WriteTripleAt(int offset, const std::string& fileName, int value);

// Before the first byte of a write of several bytes: opens the file for the access as a cycle
// does (EFOpenError when it cannot: missing, not allowed, locked elsewhere, not a regular file),
// and raises EWriteError, naming the file and the first missing offset, when the count bytes from
// offset on do not all lie inside it; ERangeError when the span would pass the largest offset.
void RequireInsideFile(int offset, int count, const std::string& fileName,
                       FileAccess access = FileAccess::Write);

// Opens the file for reading and writing with the locks, as a save does before its first byte,
// and lets it go: EFOpenError (missing, not allowed, held by another program …) when a save
// could not write it.
void RequireWritable(const std::string& fileName);

// The longest game text the codec reads or writes, in bytes.
inline constexpr int MaxTextCount = 21;

// Fills the table with the game's glyphs: digits, both cases of letters, "!", "?", the two-letter
// glyph "il" at 205 and 206, and a blank for every other byte.
void FillCharTable(GlyphTable& table);

// The game's glyph table, filled once: the one every name above the byte routines is read and
// written with.
const GlyphTable& GameGlyphs();

// Reads count bytes and joins their glyphs; text is assigned only once every byte was read. A
// count beyond MaxTextCount is refused with ERangeError, as in WriteTextAt.
void ReadTextAt(int offset, const std::string& fileName, int count, const GlyphTable& table,
                std::string& text);

// Writes the first count characters of text (UTF-8), filled up with blanks, one glyph code per
// byte. Raises EConvertError before writing anything when one of them has no code, and
// ERangeError when count is beyond MaxTextCount.
void WriteTextAt(int offset, const std::string& fileName, int count, const std::string& text,
                 const GlyphTable& table);

// The same conversions on bytes held in memory: the joined glyphs of the bytes, and the codes of
// the first count characters filled up with blanks (EConvertError for a character without one).
std::string DecodeText(std::span<const std::uint8_t> bytes, const GlyphTable& table);
std::vector<int> EncodeText(const std::string& text, int count, const GlyphTable& table);

// What a caller needs to know before it hands a text to WriteTextAt.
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
