#pragma once

// Reads and writes a field by name: the field table gives the offset and the width, the byte
// primitives move the bytes. Callers never see an offset or a byte order.

#include "layout/FieldTable.h"
#include "savestate/Functions.h"

#include <string>

int ReadField(const std::string& fileName, SaveStateKind kind, Field field, int character);
void WriteField(const std::string& fileName, SaveStateKind kind, Field field, int character,
                int value);

std::string ReadNameField(const std::string& fileName, SaveStateKind kind, int character,
                          const GlyphTable& table);
void WriteNameField(const std::string& fileName, SaveStateKind kind, int character,
                    const std::string& text, const GlyphTable& table);

// Before a save or a quick action writes its first byte: the file must open for reading and for
// writing with the locks (EFOpenError otherwise), and hold every byte it will write (EWriteError,
// naming the file and the first missing offset). So a save that could not read its result back,
// or a short file, is refused whole instead of half written.
void RequireBlocksInside(const std::string& fileName, SaveStateKind kind);
void RequireFieldInside(const std::string& fileName, SaveStateKind kind, Field field,
                        int character);
