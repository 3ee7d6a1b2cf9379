#include "savestate/NestopiaState.h"

#include "savestate/BlockReader.h"
#include "savestate/RamBlock.h"
#include "savestate/Zlib.h"

#include <cstring>
#include <optional>
#include <string_view>

namespace {

constexpr char NstMagic[4] = {'N', 'S', 'T', 0x1A};

constexpr BlockShape Chunks{.idSize = 4,
                            .headerPast = "a chunk header runs past its end",
                            .dataPast = "a chunk runs past its end"};
constexpr std::string_view Img("IMG\0", 4);
constexpr std::string_view Mpr("MPR\0", 4);
constexpr std::string_view Wrm("WRM\0", 4);

// The next chunk of that id in the row; every chunk before it must fit.
std::optional<Block> NextChunk(BlockReader& chunks, std::string_view id) {
    while (std::optional<Block> chunk = chunks.Next()) {
        if (chunk->Is(id)) {
            return chunk;
        }
    }
    return std::nullopt;
}

Block FindChunk(BlockReader& chunks, std::string_view id, const StateFailures& failures) {
    const std::optional<Block> chunk = NextChunk(chunks, id);
    if (!chunk) {
        failures.NoRam();
    }
    return *chunk;
}

// Nestopia loads every chunk it meets, a later one over an earlier: with a second chunk of the
// id after the one found, an edit of the first would be lost.
void RefuseSecond(BlockReader& after, std::string_view id, std::string_view what,
                  const StateFailures& failures) {
    if (NextChunk(after, id)) {
        failures.Twice(what);
    }
}

// A length field of a chunk holding the RAM's stream, as it becomes when the stream changes
// length.
std::uint32_t Mended(std::uint32_t holding, std::size_t oldLength, std::size_t newLength) {
    // holding >= oldLength, as the chunks nest; Parse keeps the block within the largest state.
    return static_cast<std::uint32_t>(holding - oldLength + newLength);
}

} // namespace

bool NestopiaBlock::BeginsOne(std::span<const std::uint8_t> bytes) {
    return bytes.size() >= 4 && std::memcmp(bytes.data(), NstMagic, 4) == 0;
}

NestopiaBlock NestopiaBlock::Parse(const Bytes& block, const std::string& fileName) {
    if (block.size() < 8 || std::memcmp(block.data(), NstMagic, 4) != 0) {
        throw EFormatError::NotBeginningWith(fileName, "a Nestopia state", "NST");
    }
    const StateFailures failures(fileName, "Nestopia state");
    if (block.size() - 8 > RamContainer::LargestBody) {
        failures.Damaged("it is larger than " + AnyStateTakes());
    }
    if (U32At(block, 4) != block.size() - 8) {
        failures.Damaged("it holds " + std::to_string(block.size() - 8) + " bytes, not the " +
                         std::to_string(U32At(block, 4)) + " it declares");
    }
    NestopiaBlock parsed;
    parsed.block_ = block;
    BlockReader images(block, 8, block.size(), Chunks, failures);
    const Block img = FindChunk(images, Img, failures);
    BlockReader mappers = images.Within(img, Chunks);
    const Block mpr = FindChunk(mappers, Mpr, failures);
    BlockReader rams = mappers.Within(mpr, Chunks);
    const Block wrm = FindChunk(rams, Wrm, failures);
    const std::uint32_t length = wrm.size;
    parsed.imgLength_ = img.data - 4;
    parsed.mprLength_ = mpr.data - 4;
    parsed.wrmLength_ = wrm.data - 4;
    parsed.wrmData_ = wrm.data;
    if (length < 1) {
        failures.Damaged("its cartridge RAM chunk is empty");
    }
    parsed.method_ = block[wrm.data];
    if (parsed.method_ == 0) {
        if (length - 1 != RamSize) {
            failures.RamOfSize(length - 1);
        }
        parsed.ramOffset_ = wrm.data + 1;
    } else if (parsed.method_ == 1) {
        const std::string wrong =
            "its cartridge RAM does not inflate to " + std::to_string(RamSize) + " bytes";
        const InflateWords words{
            .beyond = wrong, .fails = wrong, .fewer = [&wrong](std::size_t) { return wrong; }};
        const std::span<const std::uint8_t> stream =
            std::span(block).subspan(wrm.data + 1, length - 1);
        Inflated ram = InflateTold(stream, RamSize, Wrapping::Zlib, words, failures);
        parsed.ram_ = std::move(ram.bytes);
        parsed.streamSize_ = ram.consumed;
    } else {
        failures.Damaged("its cartridge RAM is stored by an unknown method " +
                         std::to_string(parsed.method_));
    }
    RefuseSecond(rams, Wrm, "its cartridge RAM", failures);
    RefuseSecond(mappers, Mpr, "its mapper state", failures);
    RefuseSecond(images, Img, "its cartridge image", failures);
    return parsed;
}

Bytes NestopiaBlock::Rebuild() const {
    if (!compressed()) {
        return block_;
    }
    // Only the stream is the RAM's: what follows it in WRM stays, after the new stream.
    const Bytes packed = DeflateAll(ram_, Wrapping::Zlib);
    const auto stream = block_.begin() + static_cast<std::ptrdiff_t>(wrmData_ + 1);
    Bytes block(block_.begin(), stream);
    block.insert(block.end(), packed.begin(), packed.end());
    block.insert(block.end(), stream + static_cast<std::ptrdiff_t>(streamSize_), block_.end());
    for (const std::size_t field : {wrmLength_, mprLength_, imgLength_, std::size_t{4}}) {
        PutU32At(block, field, Mended(U32At(block, field), streamSize_, packed.size()));
    }
    return block;
}

NestopiaState NestopiaState::Parse(const Bytes& file, const std::string& fileName) {
    return NestopiaState(NestopiaBlock::Parse(file, fileName));
}
