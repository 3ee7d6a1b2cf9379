#pragma once

// A RetroArch state: optionally wrapped ("#RZIPv\x01#", u32 chunk size, u64 size, then chunks
// {u32 compressed size, zlib stream}), then "RASTATE" and a version byte, then blocks {char[4]
// id, u32 size, data padded to a multiple of 8}; "MEM " holds the core's own state, "END " ends.

#include "savestate/Errors.h"
#include "savestate/RamContainer.h"

#include <memory>
#include <string>

// A RetroArch state of the Nestopia or the FCEUmm core: the core's own state in the "MEM" block of
// a RASTATE container, or bare (as RetroArch wrote before that container), with or without RZIP
// around it. The core is told by the state's own first bytes. Rebuilt in the form it came in.
class RetroArchState : public RamContainer {
public:
    static RetroArchState Parse(const Bytes& file, const std::string& fileName);
    std::span<std::uint8_t> ram() override { return core_->ram(); }
    std::span<const std::uint8_t> ram() const override { return core_->ram(); }
    bool wrapped() const { return wrapped_; }
    bool bare() const { return bare_; }
    // The state as read, without its wrapper.
    const Bytes& state() const { return state_; }
    Bytes Rebuild() const override;

private:
    RetroArchState(Bytes state, std::unique_ptr<RamContainer> core)
        : state_(std::move(state)), core_(std::move(core)) {}

    Bytes state_;                        // the unwrapped state
    std::unique_ptr<RamContainer> core_; // the core's state, from the MEM block or bare
    std::size_t memAt_ = 0;              // the MEM block's header in state_
    std::size_t memDataEnd_ = 0;         // past the core's state, where the padding begins
    std::size_t memEnd_ = 0;             // past its padding, where the next block begins
    bool wrapped_ = false;               // in RZIP
    bool bare_ = false;                  // no RASTATE container around the core's state
};
