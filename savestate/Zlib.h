#pragma once

// zlib and gzip streams of the emulators' states, inflated with a bound so that no stream can
// make the editor allocate more than a state ever takes.

#include "savestate/RamContainer.h"

#include <span>

enum class Wrapping { Zlib, Gzip };

struct Inflated {
    Bytes bytes;
    bool complete = false; // the stream ended, within the bound
    bool tooLarge = false; // it would produce more than the bound
    std::size_t consumed = 0;
};

Inflated InflateAtMost(std::span<const std::uint8_t> stream, std::size_t largest,
                       Wrapping wrapping);
Bytes DeflateAll(const Bytes& bytes, Wrapping wrapping);
