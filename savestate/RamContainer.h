#pragma once

// A save state of today's emulators, taken apart far enough to reach the cartridge RAM and put
// together again in the form it came in.

#include "savestate/Bytes.h"

#include <cstdint>
#include <span>
#include <vector>

class RamContainer {
public:
    static constexpr std::size_t RamSize = 8192;
    static constexpr std::uint32_t LargestBody = 16u << 20;

    virtual ~RamContainer() = default;

    virtual std::span<std::uint8_t> ram() = 0;
    virtual std::span<const std::uint8_t> ram() const = 0;
    // The file again, in its own form, with the RAM as it now is.
    virtual Bytes Rebuild() const = 0;
    // Whether the image is the file itself, so that a change is made to its bytes in place
    // rather than the file rebuilt and replaced.
    virtual bool changedInPlace() const { return false; }
};
