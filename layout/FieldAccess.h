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
                          const CharTable& table);
void WriteNameField(const std::string& fileName, SaveStateKind kind, int character,
                    const std::string& text, const CharTable& table);

// Raises EWriteError, naming the file and the first missing offset, when the file ends before the
// last byte of the kind's character and equipment blocks; a save checks this before its first
// byte so that a short file is never half written.
void RequireBlocksInside(const std::string& fileName, SaveStateKind kind);
