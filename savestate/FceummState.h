#pragma once

#include "savestate/Errors.h"
#include "savestate/RamContainer.h"

#include <cstdint>
#include <span>
#include <string>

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
