#pragma once

// A state of the emulators of 2001: the file is its own image of the game's data, at fixed
// places of it, so the whole file is what the fields are read from and written into, and a
// change is made in place, byte by byte, instead of the file being rebuilt.

#include "savestate/RamContainer.h"

#include <string>

class FileImage final : public RamContainer {
public:
    // Any bytes: what a kind's file must begin with is the kind's to say.
    static FileImage Parse(const Bytes& file, const std::string& fileName);

    std::span<std::uint8_t> ram() override { return bytes_; }
    std::span<const std::uint8_t> ram() const override { return bytes_; }
    Bytes Rebuild() const override { return bytes_; }
    bool changedInPlace() const override { return true; }

private:
    explicit FileImage(Bytes bytes) : bytes_(std::move(bytes)) {}

    Bytes bytes_;
};
