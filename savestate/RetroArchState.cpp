#include "savestate/RetroArchState.h"

#include "savestate/Zlib.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr char NstMagic[4] = {'N', 'S', 'T', 0x1A};
constexpr char RzipMagic[8] = {'#', 'R', 'Z', 'I', 'P', 'v', 0x01, '#'};
constexpr std::size_t RzipHeader = 20;

void PutU32(Bytes& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

void AppendU32(Bytes& bytes, std::uint32_t value) {
    bytes.resize(bytes.size() + 4);
    PutU32(bytes, bytes.size() - 4, value);
}

bool IsChunk(const Bytes& block, std::size_t at, const char (&id)[4]) {
    return std::memcmp(&block[at], id, 4) == 0;
}

[[noreturn]] void Damaged(const std::string& fileName, const std::string& what,
                          const std::string& why) {
    throw EFormatError(fileName + " is a damaged " + what + ": " + why);
}

// The chunk of that id among the chunks from begin to end; the position of its header.
std::size_t FindChunk(const Bytes& block, std::size_t begin, std::size_t end, const char (&id)[4],
                      const std::string& fileName) {
    for (std::size_t at = begin; at < end;) {
        if (end - at < 8) {
            Damaged(fileName, "Nestopia state", "a chunk header runs past its end");
        }
        const std::uint32_t length = U32At(block, at + 4);
        if (length > end - at - 8) {
            Damaged(fileName, "Nestopia state", "a chunk runs past its end");
        }
        if (IsChunk(block, at, id)) {
            return at;
        }
        at += 8 + length;
    }
    throw EFormatError(fileName + " holds no cartridge RAM");
}

Bytes Unwrapped(const Bytes& file, const std::string& fileName, std::uint32_t& chunkSize) {
    if (file.size() < RzipHeader) {
        Damaged(fileName, "RetroArch save state", "it ends inside its header");
    }
    chunkSize = U32At(file, 8);
    const std::uint64_t size = U32At(file, 12) | std::uint64_t{U32At(file, 16)} << 32;
    if (size > RamContainer::LargestBody) {
        Damaged(fileName, "RetroArch save state",
                "it would be larger than the 16 MiB any state takes");
    }
    if (chunkSize == 0) {
        Damaged(fileName, "RetroArch save state", "its chunks have no size");
    }
    Bytes state;
    for (std::size_t at = RzipHeader; at < file.size();) {
        if (file.size() - at < 4 || U32At(file, at) > file.size() - at - 4) {
            Damaged(fileName, "RetroArch save state", "a compressed chunk runs past its end");
        }
        const std::uint32_t length = U32At(file, at);
        Inflated chunk =
            InflateAtMost(std::span(file).subspan(at + 4, length), chunkSize, Wrapping::Zlib);
        if (!chunk.complete || chunk.consumed != length) {
            Damaged(fileName, "RetroArch save state", "a chunk does not inflate");
        }
        if (state.size() + chunk.bytes.size() > size) {
            Damaged(fileName, "RetroArch save state", "it inflates to more than it declares");
        }
        state.insert(state.end(), chunk.bytes.begin(), chunk.bytes.end());
        at += 4 + length;
    }
    if (state.size() != size) {
        Damaged(fileName, "RetroArch save state",
                "it inflates to " + std::to_string(state.size()) + " bytes, not the " +
                    std::to_string(size) + " it declares");
    }
    return state;
}

Bytes Wrapped(const Bytes& state, std::uint32_t chunkSize) {
    Bytes file(RzipHeader);
    std::copy(std::begin(RzipMagic), std::end(RzipMagic), file.begin());
    PutU32(file, 8, chunkSize);
    PutU32(file, 12, static_cast<std::uint32_t>(state.size()));
    PutU32(file, 16, 0);
    for (std::size_t at = 0; at < state.size(); at += chunkSize) {
        const Bytes piece(state.begin() + static_cast<std::ptrdiff_t>(at),
                          state.begin() + static_cast<std::ptrdiff_t>(
                                              std::min<std::size_t>(state.size(), at + chunkSize)));
        const Bytes packed = DeflateAll(piece, Wrapping::Zlib);
        AppendU32(file, static_cast<std::uint32_t>(packed.size()));
        file.insert(file.end(), packed.begin(), packed.end());
    }
    return file;
}

std::size_t Padded(std::size_t size) {
    return (size + 7) / 8 * 8;
}

} // namespace

NestopiaBlock NestopiaBlock::Parse(const Bytes& block, const std::string& fileName) {
    if (block.size() < 8 || std::memcmp(block.data(), NstMagic, 4) != 0) {
        throw EFormatError(fileName + " is not a Nestopia state: it does not begin with NST");
    }
    if (U32At(block, 4) != block.size() - 8) {
        Damaged(fileName, "Nestopia state",
                "it holds " + std::to_string(block.size() - 8) + " bytes, not the " +
                    std::to_string(U32At(block, 4)) + " it declares");
    }
    NestopiaBlock parsed;
    parsed.block_ = block;
    const std::size_t img = FindChunk(block, 8, block.size(), {'I', 'M', 'G', 0}, fileName);
    const std::size_t imgEnd = img + 8 + U32At(block, img + 4);
    const std::size_t mpr = FindChunk(block, img + 8, imgEnd, {'M', 'P', 'R', 0}, fileName);
    const std::size_t mprEnd = mpr + 8 + U32At(block, mpr + 4);
    const std::size_t wrm = FindChunk(block, mpr + 8, mprEnd, {'W', 'R', 'M', 0}, fileName);
    const std::uint32_t length = U32At(block, wrm + 4);
    parsed.imgLength_ = img + 4;
    parsed.mprLength_ = mpr + 4;
    parsed.wrmLength_ = wrm + 4;
    parsed.wrmData_ = wrm + 8;
    if (length < 1) {
        Damaged(fileName, "Nestopia state", "its cartridge RAM chunk is empty");
    }
    parsed.method_ = block[wrm + 8];
    if (parsed.method_ == 0) {
        if (length - 1 != RamSize) {
            Damaged(fileName, "Nestopia state",
                    "its cartridge RAM holds " + std::to_string(length - 1) + " bytes, not 8192");
        }
        parsed.ramOffset_ = wrm + 9;
    } else if (parsed.method_ == 1) {
        Inflated ram =
            InflateAtMost(std::span(block).subspan(wrm + 9, length - 1), RamSize, Wrapping::Zlib);
        if (!ram.complete || ram.bytes.size() != RamSize) {
            Damaged(fileName, "Nestopia state", "its cartridge RAM does not inflate to 8192 bytes");
        }
        parsed.ram_ = std::move(ram.bytes);
    } else {
        Damaged(fileName, "Nestopia state",
                "its cartridge RAM is stored by an unknown method " +
                    std::to_string(parsed.method_));
    }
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
    const auto grown = static_cast<std::uint32_t>(packed.size() + 1) - oldLength;
    for (const std::size_t field : {wrmLength_, mprLength_, imgLength_, std::size_t{4}}) {
        PutU32(block, field, U32At(block, field) + grown);
    }
    return block;
}

NestopiaState NestopiaState::Parse(const Bytes& file, const std::string& fileName) {
    return NestopiaState(NestopiaBlock::Parse(file, fileName));
}

RetroArchState RetroArchState::Parse(const Bytes& file, const std::string& fileName) {
    std::uint32_t chunkSize = 0;
    const bool wrapped = file.size() >= 8 && std::memcmp(file.data(), RzipMagic, 8) == 0;
    Bytes state = wrapped ? Unwrapped(file, fileName, chunkSize) : file;
    if (state.size() < 8 || std::memcmp(state.data(), "RASTATE", 7) != 0) {
        throw EFormatError(fileName +
                           " is not a RetroArch save state: it does not begin with RASTATE");
    }
    std::size_t memAt = 0;
    for (std::size_t at = 8; at < state.size() && memAt == 0;) {
        if (state.size() - at < 8 || U32At(state, at + 4) > state.size() - at - 8) {
            Damaged(fileName, "RetroArch save state", "a block runs past its end");
        }
        if (std::memcmp(&state[at], "MEM ", 4) == 0) {
            memAt = at;
        }
        if (std::memcmp(&state[at], "END ", 4) == 0) {
            break;
        }
        at += 8 + Padded(U32At(state, at + 4));
    }
    if (memAt == 0) {
        throw EFormatError(fileName + " holds no state of a core");
    }
    const Bytes core(state.begin() + static_cast<std::ptrdiff_t>(memAt + 8),
                     state.begin() +
                         static_cast<std::ptrdiff_t>(memAt + 8 + U32At(state, memAt + 4)));
    if (core.size() < 4 || std::memcmp(core.data(), NstMagic, 4) != 0) {
        throw EFormatError(fileName + " holds a state of a core this editor does not read");
    }
    RetroArchState parsed(std::move(state), NestopiaBlock::Parse(core, fileName));
    parsed.memAt_ = memAt;
    parsed.chunkSize_ = chunkSize;
    return parsed;
}

Bytes RetroArchState::Rebuild() const {
    const Bytes core = core_.Rebuild();
    const std::uint32_t oldSize = U32At(state_, memAt_ + 4);
    Bytes state(state_.begin(), state_.begin() + static_cast<std::ptrdiff_t>(memAt_ + 4));
    AppendU32(state, static_cast<std::uint32_t>(core.size()));
    state.insert(state.end(), core.begin(), core.end());
    state.resize(memAt_ + 8 + Padded(core.size()), 0);
    state.insert(state.end(),
                 state_.begin() + static_cast<std::ptrdiff_t>(memAt_ + 8 + Padded(oldSize)),
                 state_.end());
    return wrapped() ? Wrapped(state, chunkSize_) : state;
}
