#pragma once

// Nestopia's state block: "NST\x1a", u32 size of what follows, then nested chunks {u32 id (three
// letters and a NUL), u32 length, data}; IMG holds MPR, which holds WRM: a method byte (0 stored,
// 1 zlib) and the cartridge RAM. A standalone .nst file is this block, and RetroArch's Nestopia
// core keeps it in the MEM block of its states (RetroArchState.h).

#include "savestate/Errors.h"
#include "savestate/RamContainer.h"

#include <span>
#include <string>

class NestopiaBlock {
public:
    static bool BeginsOne(std::span<const std::uint8_t> bytes);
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
    Bytes ram_;                  // the inflated RAM of a zlib WRM
    std::size_t ramOffset_ = 0;  // in block_ (stored) or ram_ (zlib, then 0)
    std::size_t wrmData_ = 0;    // the method byte of WRM in block_
    std::size_t streamSize_ = 0; // of the zlib stream after WRM's method byte
    std::size_t wrmLength_ = 0;  // the length fields to mend when the WRM data changes size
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
