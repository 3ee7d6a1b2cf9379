#pragma once

// Byte access to a save-state file, and the game's texts read and written there.
//
// Every byte is a complete cycle of its own: open the existing file with an exclusive lock, move,
// transfer one byte, close. Nothing keeps a file open or a copy of its bytes between two bytes, so
// an emulator that holds the file is never raced and never sees a stale copy written back.

#include "savestate/Bytes.h"
#include "savestate/Errors.h"
#include "savestate/LockedFile.h"
#include "savestate/NameCodec.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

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

// Every span must lie inside a file (or the bytes of one) of size bytes, else EWriteError in the
// file's words, naming the first missing offset: what a write of them requires before its first
// byte.
void RequireSpansInside(std::span<const ByteSpan> spans, long long size,
                        const std::string& fileName);

// Opens the file for reading and writing with the locks, as a save does before its first byte,
// and lets it go: EFOpenError (missing, not allowed, held by another program …) when a save
// could not write it.
void RequireWritable(const std::string& fileName);

// Reads count bytes and joins their glyphs; text is assigned only once every byte was read. A
// count beyond MaxTextCount is refused with ERangeError, as in WriteTextAt.
void ReadTextAt(int offset, const std::string& fileName, int count, const GlyphTable& table,
                std::string& text);

// Writes the first count characters of text (UTF-8), filled up with blanks, one glyph code per
// byte. Raises EConvertError before writing anything when one of them has no code, and
// ERangeError when count is beyond MaxTextCount.
void WriteTextAt(int offset, const std::string& fileName, int count, const std::string& text,
                 const GlyphTable& table);
