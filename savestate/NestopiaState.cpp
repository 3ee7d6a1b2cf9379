#include "savestate/NestopiaState.h"

#include "savestate/RamBlock.h"
#include "savestate/Zlib.h"

#include <cstring>
#include <string_view>

namespace {

constexpr char NstMagic[4] = {'N', 'S', 'T', 0x1A};

bool IsChunk(const Bytes& block, std::size_t at, const char (&id)[4]) {
    return std::memcmp(&block[at], id, 4) == 0;
}

// The first chunk of that id among the chunks from begin to end, the position of its header, or
// end when there is none; every chunk before it must fit.
std::size_t FirstChunk(const Bytes& block, std::size_t begin, std::size_t end, const char (&id)[4],
                       const StateFailures& failures) {
    for (std::size_t at = begin; at < end;) {
        if (end - at < 8) {
            failures.Damaged("a chunk header runs past its end");
        }
        const std::uint32_t length = U32At(block, at + 4);
        if (length > end - at - 8) {
            failures.Damaged("a chunk runs past its end");
        }
        if (IsChunk(block, at, id)) {
            return at;
        }
        at += 8 + length;
    }
    return end;
}

std::size_t FindChunk(const Bytes& block, std::size_t begin, std::size_t end, const char (&id)[4],
                      const StateFailures& failures) {
    const std::size_t at = FirstChunk(block, begin, end, id, failures);
    if (at == end) {
        failures.NoRam();
    }
    return at;
}

// Nestopia loads every chunk it meets, a later one over an earlier: with a second chunk of the
// id after the one at found, an edit of the first would be lost.
void RefuseSecond(const Bytes& block, std::size_t found, std::size_t end, const char (&id)[4],
                  std::string_view what, const StateFailures& failures) {
    const std::size_t after = found + 8 + U32At(block, found + 4);
    if (FirstChunk(block, after, end, id, failures) != end) {
        failures.Twice(what);
    }
}

// A length field of a chunk holding the WRM chunk, as it becomes when WRM's data changes length.
std::uint32_t Mended(std::uint32_t holding, std::uint32_t oldLength, std::size_t newLength) {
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
    const std::size_t img = FindChunk(block, 8, block.size(), {'I', 'M', 'G', 0}, failures);
    const std::size_t imgEnd = img + 8 + U32At(block, img + 4);
    const std::size_t mpr = FindChunk(block, img + 8, imgEnd, {'M', 'P', 'R', 0}, failures);
    const std::size_t mprEnd = mpr + 8 + U32At(block, mpr + 4);
    const std::size_t wrm = FindChunk(block, mpr + 8, mprEnd, {'W', 'R', 'M', 0}, failures);
    const std::uint32_t length = U32At(block, wrm + 4);
    parsed.imgLength_ = img + 4;
    parsed.mprLength_ = mpr + 4;
    parsed.wrmLength_ = wrm + 4;
    parsed.wrmData_ = wrm + 8;
    if (length < 1) {
        failures.Damaged("its cartridge RAM chunk is empty");
    }
    parsed.method_ = block[wrm + 8];
    if (parsed.method_ == 0) {
        if (length - 1 != RamSize) {
            failures.RamOfSize(length - 1);
        }
        parsed.ramOffset_ = wrm + 9;
    } else if (parsed.method_ == 1) {
        Inflated ram =
            InflateAtMost(std::span(block).subspan(wrm + 9, length - 1), RamSize, Wrapping::Zlib);
        if (!ram.complete || ram.bytes.size() != RamSize) {
            failures.Damaged("its cartridge RAM does not inflate to " + std::to_string(RamSize) +
                             " bytes");
        }
        parsed.ram_ = std::move(ram.bytes);
    } else {
        failures.Damaged("its cartridge RAM is stored by an unknown method " +
                         std::to_string(parsed.method_));
    }
    RefuseSecond(block, wrm, mprEnd, {'W', 'R', 'M', 0}, "its cartridge RAM", failures);
    RefuseSecond(block, mpr, imgEnd, {'M', 'P', 'R', 0}, "its mapper state", failures);
    RefuseSecond(block, img, block.size(), {'I', 'M', 'G', 0}, "its cartridge image", failures);
    return parsed;
}

Bytes NestopiaBlock::Rebuild() const {
    if (!compressed()) {
        return block_;
    }
    const std::uint32_t oldLength = U32At(block_, wrmLength_);
    const Bytes packed = DeflateAll(ram_, Wrapping::Zlib);
    Bytes block(block_.begin(), block_.begin() + static_cast<std::ptrdiff_t>(wrmData_ + 1));
    block.insert(block.end(), packed.begin(), packed.end());
    block.insert(block.end(), block_.begin() + static_cast<std::ptrdiff_t>(wrmData_ + oldLength),
                 block_.end());
    for (const std::size_t field : {wrmLength_, mprLength_, imgLength_, std::size_t{4}}) {
        PutU32At(block, field, Mended(U32At(block, field), oldLength, packed.size() + 1));
    }
    return block;
}

NestopiaState NestopiaState::Parse(const Bytes& file, const std::string& fileName) {
    return NestopiaState(NestopiaBlock::Parse(file, fileName));
}
