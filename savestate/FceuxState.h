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

class StateFailures;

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

// The offset of the cartridge RAM's data among FCEU's sections {u8 type, u32 size, data} from
// begin to end of bytes: the walk FCEUX's body and FCEUmm's state (FceummState.h) share.
std::size_t FceuSectionsRam(const Bytes& bytes, std::size_t begin, std::size_t end,
                            const StateFailures& failures);
