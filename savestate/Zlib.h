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

// The output buffer grows with what the stream produces and never beyond largest + 1 bytes.
Inflated InflateAtMost(std::span<const std::uint8_t> stream, std::size_t largest,
                       Wrapping wrapping);
// gzip members one after another, joined as zlib's gzread (and the emulators reading with it) joins
// them, at most largest bytes in all. Bytes after a member that begin no other member end the
// stream, as gzread ignores them; consumed tells where they begin.
Inflated InflateGzipMembers(std::span<const std::uint8_t> stream, std::size_t largest);
Bytes DeflateAll(const Bytes& bytes, Wrapping wrapping);

// Whether the bytes begin as a gzip member does.
bool BeginsGzip(std::span<const std::uint8_t> bytes);
// Whether they begin as a zlib stream does: a header of a stream zlib inflates without a
// dictionary, and first bytes it inflates without a failure (two bytes alone are as likely the
// start of something else).
bool BeginsZlib(std::span<const std::uint8_t> bytes);
