#pragma once

// The one walk of the container codecs over a row of length-prefixed blocks: FCEU's sections and
// their entries, Mednafen's sections and variables, Nestopia's chunks, RetroArch's blocks and the
// chunks of its RZIP wrapper. A block is an id, a little-endian u32 length and that many bytes of
// data (in RetroArch's, padded). Every length is held against what is left of the row before it
// becomes a place in the bytes, so that a damaged file is refused in its codec's words and never
// read past.

#include "savestate/Bytes.h"
#include "savestate/RamBlock.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

// How the blocks of one row are laid out, and what a block that does not fit is damaged as.
struct BlockShape {
    // The bytes of the id before the length; with namedByItsLength, the id is a name whose length
    // is the byte before it (a Mednafen variable).
    std::size_t idSize = 0;
    bool namedByItsLength = false;
    std::size_t alignment = 1; // the data is padded to a multiple of it
    std::string_view headerPast = {};
    std::string_view dataPast = {};
    std::string_view paddingPast = {};

    // A length of data, padded as the row pads it.
    constexpr std::size_t Padded(std::size_t size) const {
        return (size + alignment - 1) / alignment * alignment;
    }
};

struct Block {
    std::size_t at; // its header
    std::span<const std::uint8_t> id;
    std::size_t data;   // its data
    std::uint32_t size; // of its data, without the padding
    std::size_t end;    // past its padding, where the next block begins

    bool Is(std::string_view name) const;
    std::size_t dataEnd() const { return data + size; }
};

class BlockReader {
public:
    // The blocks from begin to end of bytes; end lies within the bytes.
    BlockReader(std::span<const std::uint8_t> bytes, std::size_t begin, std::size_t end,
                const BlockShape& shape, const StateFailures& failures)
        : bytes_(bytes), at_(begin), end_(end), shape_(shape), failures_(failures) {}
    // The blocks of another row in a block's data.
    BlockReader Within(const Block& block, const BlockShape& shape) const {
        return {bytes_, block.data, block.dataEnd(), shape, failures_};
    }

    // The next block, whole before the row's end; none at the end.
    std::optional<Block> Next();
    // The next block, which must be there: at the row's end its header runs past it.
    Block Take();

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t at_;
    std::size_t end_;
    BlockShape shape_;
    const StateFailures& failures_;
};
