#pragma once

// Reads and writes a field by name: the field table gives the offset and the width, the byte
// primitives move the bytes. Callers never see an offset or a byte order.

#include "layout/Failures.h"
#include "layout/FieldTable.h"
#include "savestate/Bytes.h"
#include "savestate/NameCodec.h"
#include "savestate/RamContainer.h"

#include <functional>
#include <memory>
#include <span>
#include <string>

// The bytes beneath a kind's fields: the save-state file itself, changed in place one locked
// cycle a byte, or an image in memory (a container's cartridge RAM, the bytes of a file).
class FieldBytes {
public:
    virtual ~FieldBytes() = default;
    virtual int byteAt(int offset) const = 0;
    // Every byte of one field, or none: a span beyond the bytes is refused before the first.
    virtual void put(int offset, std::span<const std::uint8_t> bytes) = 0;
};

class FileFieldBytes : public FieldBytes {
public:
    explicit FileFieldBytes(const std::string& fileName);
    int byteAt(int offset) const override;
    void put(int offset, std::span<const std::uint8_t> bytes) override;

private:
    std::string fileName_;
};

class ImageFieldBytes : public FieldBytes {
public:
    // name is the file the image is of (or holds it), for every failure's message, as a file's
    // own cycles name it.
    ImageFieldBytes(std::span<const std::uint8_t> image, std::string name); // to be read only
    ImageFieldBytes(std::span<std::uint8_t> image, std::string name);
    int byteAt(int offset) const override;
    void put(int offset, std::span<const std::uint8_t> bytes) override;

private:
    std::span<const std::uint8_t> view_;
    std::span<std::uint8_t> writable_;
    std::string name_;
};

// A field by name, whatever lies beneath: the field table gives the offset and the width, the
// number is little-endian, and a value outside the field's range is refused before any byte is
// written (ERangeError).
int ReadField(const FieldBytes& bytes, SaveStateKind kind, Field field, int character);
void WriteField(FieldBytes& bytes, SaveStateKind kind, Field field, int character, int value);

// A name: its bytes through the glyph table; a character without a code is refused before any
// byte is written (EConvertError).
std::string ReadNameField(const FieldBytes& bytes, SaveStateKind kind, int character);
void WriteNameField(FieldBytes& bytes, SaveStateKind kind, int character, const std::string& text);

// The four characters' blocks and their equipment blocks, from the first byte of the first to
// the last of the last: what a save of the pages requires the file to hold before its first byte.
ByteSpan CharacterBlocksSpan(SaveStateKind kind);

// --- kinds whose file holds the RAM image inside a state of the emulator's own ----------------

// No save state of any kind is larger than a state's header and its largest body.
inline constexpr std::size_t LargestStateFile = RamContainer::LargestBody + 64;

// The check before a write that the file still holds what was loaded (EFileChangedError), where
// what it holds now was read by someone else (a browser); layout/FileReads.h reads it itself.
void RequireBytesUnchanged(const std::string& fileName, const Bytes& heldNow,
                           const Bytes& loadedFile);

// A state held in memory taken apart by its kind's codec, and rebuilt with edit applied to its
// image (edit sees the state too, to ask how it is changed); the failures name the file.
std::unique_ptr<RamContainer> TakeApart(const Bytes& file, const std::string& fileName,
                                        SaveStateKind kind);
Bytes RebuiltContainer(
    const Bytes& file, const std::string& fileName, SaveStateKind kind,
    const std::function<void(const RamContainer& state, std::span<std::uint8_t> ram)>& edit);

// Refuses a file whose first bytes are another kind's signature, another emulator's
// (ForeignSignatures) or a zlib stream: it is plainly not of the chosen kind, and the player is
// told which it is. What else a kind's file must be, its codec says. A load checks the bytes it
// read the state from, so that no file can take the place of the one checked.
void RequireOfKind(const std::string& fileName, std::span<const std::uint8_t> start,
                   SaveStateKind kind);
