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
#include <functional>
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

// The whole file, read in one cycle under the locks; a file larger than largest is refused with
// EFormatError before it is read.
std::vector<std::uint8_t> ReadWholeFile(const std::string& fileName, std::size_t largest);

// Up to count bytes from the start of the file, fewer where it is shorter; one cycle.
std::vector<std::uint8_t> ReadFirstBytes(const std::string& fileName, std::size_t count);

// Replaces the whole file, or leaves it untouched. The name is followed to the file it leads to
// (through symbolic links), once. Under the locks of that file, it must still hold expected and
// still have the name (else EFileChangedError: another program saved over it since it was read).
// The replacement is written to a short-named temporary file beside it and flushed; then, when a
// new file can be the same file to everyone (one name, the owner, group, permissions, extended
// attributes and ACLs taken over), the temporary and the file swap names in one step, and the
// swap is kept only when the file swapped out is the one read, still holding expected: else the
// other program's file gets its name back (EFileChangedError). Otherwise (several names, an owner
// this process cannot give, a folder it cannot write) the flushed replacement is copied over the
// file itself under the locks and flushed, and the temporary removed only then. A temporary that
// a killed save left, beside the file or in the system's temporary folder, is removed by the
// next save of the file; none is left on any path that returns.
// What a write runs once the file is known to hold expected, under its locks, before its first
// byte: a failure there (thrown) stops the write with nothing written.
using BeforeFirstByte = std::function<void()>;

void ReplaceWholeFile(const std::string& fileName, const std::vector<std::uint8_t>& expected,
                      const std::vector<std::uint8_t>& replacement,
                      const BeforeFirstByte& beforeFirstByte = {});

// One byte of a change made in place, and a span of the file that must exist before it.
struct ByteChange {
    int offset;
    std::uint8_t value;
};
struct ByteSpan {
    int offset;
    int count;
};

// Every span must lie inside a file (or the bytes of one) of size bytes, else EWriteError in the
// file's words, naming the first missing offset: what a write of them requires before its first
// byte.
void RequireSpansInside(std::span<const ByteSpan> spans, long long size,
                        const std::string& fileName);

// Changes bytes of the file in place under one hold of its locks, from the first check to the
// last read, so that a program that locks the file never saves between them: every span of
// required must lie inside the file (EWriteError naming the first missing offset), and the file
// must still hold expected and have its name (EFileChangedError); then every byte is written and
// the whole file read back. When it does not hold what was written (a program that takes no lock
// wrote it, or saved a new file under its name), each byte that still holds this change's value
// gets back the one it held just before, and EWrittenOverError is raised. The open fails as a
// byte's cycle does (EFOpenError).
void ChangeInPlace(const std::string& fileName, const std::vector<std::uint8_t>& expected,
                   std::span<const ByteSpan> required, std::span<const ByteChange> changes,
                   const BeforeFirstByte& beforeFirstByte = {});

// What tells one version of a file from the next: the file it is, its size and its change
// times. A load notes it before its first byte and after its last, to know it saw one version.
struct FileVersion {
    bool exists = false;
    unsigned long long device = 0, inode = 0;
    long long size = 0;
    long long modifiedSeconds = 0, modifiedNanoseconds = 0;
    long long changedSeconds = 0, changedNanoseconds = 0;
    bool operator==(const FileVersion& other) const;
};

FileVersion VersionOf(const std::string& fileName);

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
