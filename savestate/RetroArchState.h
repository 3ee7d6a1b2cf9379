#pragma once

// Nestopia's state block and RetroArch's state file around it.
//
// The Nestopia block: "NST\x1a", u32 size of what follows, then nested chunks {u32 id (three
// letters and a NUL), u32 length, data}; IMG holds MPR, which holds WRM: a method byte (0 stored,
// 1 zlib) and the cartridge RAM. A standalone .nst file is this block.
//
// A RetroArch state: optionally wrapped ("#RZIPv\x01#", u32 chunk size, u64 size, then chunks
// {u32 compressed size, zlib stream}), then "RASTATE" and a version byte, then blocks {char[4]
// id, u32 size, data padded to a multiple of 8}; "MEM " holds the core's own state, "END " ends.

#include "savestate/Errors.h"
#include "savestate/RamContainer.h"

#include <memory>
#include <string>

class NestopiaBlock {
public:
    static NestopiaBlock Parse(const Bytes& block, const std::string& fileName);

    std::span<std::uint8_t> ram() { return {data().data() + ramOffset_, RamSize}; }
    std::span<const std::uint8_t> ram() const { return {data().data() + ramOffset_, RamSize}; }
    bool compressed() const { return method_ == 1; }
    Bytes Rebuild() const;

    static constexpr std::size_t RamSize = RamContainer::RamSize;

private:
    Bytes& data() { return compressed() ? ram_ : block_; }
    const Bytes& data() const { return compressed() ? ram_ : block_; }

    Bytes block_;
    Bytes ram_;                 // the inflated RAM of a zlib WRM
    std::size_t ramOffset_ = 0; // in block_ (stored) or ram_ (zlib, then 0)
    std::size_t wrmData_ = 0;   // the method byte of WRM in block_
    std::size_t wrmLength_ = 0; // the length fields to mend when the WRM data changes size
    std::size_t mprLength_ = 0;
    std::size_t imgLength_ = 0;
    int method_ = 0;
};

class NestopiaState : public RamContainer {
public:
    static NestopiaState Parse(const Bytes& file, const std::string& fileName);
    std::span<std::uint8_t> ram() override { return block_.ram(); }
    std::span<const std::uint8_t> ram() const override { return block_.ram(); }
    Bytes Rebuild() const override { return block_.Rebuild(); }

private:
    explicit NestopiaState(NestopiaBlock block) : block_(std::move(block)) {}
    NestopiaBlock block_;
};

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
    bool wrapped_ = false;               // in RZIP
    bool bare_ = false;                  // no RASTATE container around the core's state
};
