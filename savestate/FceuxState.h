#pragma once

// An FCEUX save state, taken apart far enough to reach its cartridge RAM and put together again
// in the same form: a 16-byte header ("FCSX", the body's size, the emulator's version, the body's
// compressed length or 0xFFFFFFFF for a raw body), then the body, raw or one zlib stream, a row
// of sections {type, size, data}; section 0x10 holds entries {tag, length, data}, among them
// "WRAM", the 8 KiB of cartridge RAM.

#include "savestate/Errors.h"
#include "savestate/RamContainer.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

class FceuxState : public RamContainer {
public:
    // Raises EFormatError naming the file and what is wrong when bytes are no FCEUX save state
    // this editor can change.
    static FceuxState Parse(const Bytes& file, const std::string& fileName);

    std::span<std::uint8_t> ram() override { return {body_.data() + ramOffset_, RamSize}; }
    std::span<const std::uint8_t> ram() const override {
        return {body_.data() + ramOffset_, RamSize};
    }
    bool compressed() const { return compressed_; }
    // Where the cartridge RAM begins in the body (and, for a raw body, 16 bytes less than in
    // the file).
    std::size_t ramOffset() const { return ramOffset_; }
    const Bytes& body() const { return body_; }

    // The file again, in the form it came in: a raw body stays raw, a compressed one is
    // compressed anew with its length set to match.
    Bytes Rebuild() const override;

private:
    std::uint32_t version_ = 0;
    bool compressed_ = false;
    Bytes body_;
    std::size_t ramOffset_ = 0;
};

// The state RetroArch's FCEUmm core writes (inside a RetroArch state's "MEM" block, or bare): a
// 16-byte header ("FCS" 0xFF, the sections' size, the core's version, 0), then FCEUX's sections,
// always raw. Its "WRAM" entry moves with the board (a "CHRR" entry of CHR-RAM comes first), so it
// is found by the same walk as FCEUX's.
class FceummState : public RamContainer {
public:
    static bool BeginsOne(std::span<const std::uint8_t> bytes);
    static FceummState Parse(const Bytes& state, const std::string& fileName);

    std::span<std::uint8_t> ram() override { return {state_.data() + ramOffset_, RamSize}; }
    std::span<const std::uint8_t> ram() const override {
        return {state_.data() + ramOffset_, RamSize};
    }
    // Every byte but the RAM's stays as it was.
    Bytes Rebuild() const override { return state_; }

private:
    Bytes state_;
    std::size_t ramOffset_ = 0;
};
