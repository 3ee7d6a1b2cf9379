#pragma once

// Reads and writes a field by name: the field table gives the offset and the width, the byte
// primitives move the bytes. Callers never see an offset or a byte order.

#include "layout/FieldTable.h"
#include "savestate/Functions.h"
#include "savestate/RamContainer.h"

#include <functional>
#include <memory>
#include <span>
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

// --- kinds whose file holds the RAM image inside a state of the emulator's own ----------------

// The fields read and written in a RAM image held in memory, at the same offsets.
int ReadField(std::span<const std::uint8_t> ram, SaveStateKind kind, Field field, int character);
void WriteField(std::span<std::uint8_t> ram, SaveStateKind kind, Field field, int character,
                int value);
std::string ReadNameField(std::span<const std::uint8_t> ram, SaveStateKind kind, int character,
                          const GlyphTable& table);
void WriteNameField(std::span<std::uint8_t> ram, SaveStateKind kind, int character,
                    const std::string& text, const GlyphTable& table);

// A container state as a load read it: the file's bytes, and the state taken apart.
struct LoadedContainer {
    Bytes file;
    std::unique_ptr<RamContainer> state;
};

// Reads the whole file under the locks and takes it apart; EFormatError names what is wrong.
LoadedContainer LoadContainer(const std::string& fileName, SaveStateKind kind);

// Applies edit to the RAM image of the state loaded as loadedFile, rebuilds the file in its own
// form and puts it in place of the file, which must still hold loadedFile (ReplaceWholeFile).
// Returns the file as now written.
Bytes StoreContainer(const std::string& fileName, SaveStateKind kind, const Bytes& loadedFile,
                     const std::function<void(std::span<std::uint8_t> ram)>& edit);

// The whole file of a kind changed in place, as a load reads it beside its fields; and the check
// before a write that the file still holds it (EFileChangedError otherwise).
Bytes ReadInPlaceFile(const std::string& fileName);
void RequireInPlaceUnchanged(const std::string& fileName, const Bytes& loadedFile);

// Refuses a file that plainly is not of the chosen kind: its first bytes are another kind's
// signature, or, for a kind changed in place, a compressed stream or not the kind's own
// signature where it has one. Files of the kinds without a signature are otherwise taken as
// chosen.
void RequireNotAnotherKind(const std::string& fileName, SaveStateKind kind);
