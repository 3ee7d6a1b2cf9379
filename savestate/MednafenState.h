#pragma once

// A Mednafen save state: gzip in one member or several (or, as Mednafen also reads, not
// compressed) around a 32-byte header ("MDFNSVST", the time of saving, the version, the total
// length whose top bit marks big-endian variables, the preview's width and height), the preview
// (width x height x 3 bytes), then sections {char[32] name, u32 size} of variables {u8 name
// length, name, u32 size, data}. The cartridge RAM is the variable "WRAM" of the section "MAPR".
// Nothing lies at a fixed place.

#include "savestate/Errors.h"
#include "savestate/RamContainer.h"

#include <string>

class MednafenState : public RamContainer {
public:
    // Raises EFormatError naming the file and what is wrong.
    static MednafenState Parse(const Bytes& file, const std::string& fileName);

    std::span<std::uint8_t> ram() override { return {state_.data() + ramOffset_, RamSize}; }
    std::span<const std::uint8_t> ram() const override {
        return {state_.data() + ramOffset_, RamSize};
    }
    bool compressed() const { return compressed_; }
    // Where the cartridge RAM begins in the state (and in the file, when it is not compressed).
    std::size_t ramOffset() const { return ramOffset_; }
    const Bytes& state() const { return state_; }
    // A compressed state comes back as one gzip member, however many it was read from.
    Bytes Rebuild() const override;

private:
    bool compressed_ = false;
    Bytes state_; // the file without its gzip wrapping
    std::size_t ramOffset_ = 0;
};
