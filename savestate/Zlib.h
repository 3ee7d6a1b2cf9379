#pragma once

// zlib and gzip streams of the emulators' states, inflated with a bound so that no stream can
// make the editor allocate more than a state ever takes.

#include "savestate/RamBlock.h"
#include "savestate/RamContainer.h"

#include <cstddef>
#include <functional>
#include <span>
#include <string>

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

// The words a codec tells a stream's damage in, each said as damage of its state. A way left
// without words is no damage: a stream may give fewer bytes than the bound, or be followed by
// bytes of no stream, where its format allows it.
struct InflateWords {
    std::string beyond; // it would give more than the bound
    std::string fails;  // it does not inflate: damaged, or cut before its end
    // It gives fewer bytes than the bound: the words, from how many it gives.
    std::function<std::string(std::size_t)> fewer = {};
    std::string after = {}; // bytes follow the end of the stream
};

// The whole output of one stream, at most bound bytes (exactly bound where words.fewer is given),
// with how much of the stream it took, or its damage told in the codec's words, in the order
// InflateWords gives them.
Inflated InflateTold(std::span<const std::uint8_t> stream, std::size_t bound, Wrapping wrapping,
                     const InflateWords& words, const StateFailures& failures);
// The same of gzip members one after another, read as InflateGzipMembers reads them.
Inflated InflateMembersTold(std::span<const std::uint8_t> stream, std::size_t bound,
                            const InflateWords& words, const StateFailures& failures);

// Whether the bytes begin as a gzip member does.
bool BeginsGzip(std::span<const std::uint8_t> bytes);
// Whether they begin as a zlib stream does: a header of a stream zlib inflates without a
// dictionary, and first bytes it inflates without a failure (two bytes alone are as likely the
// start of something else).
bool BeginsZlib(std::span<const std::uint8_t> bytes);
