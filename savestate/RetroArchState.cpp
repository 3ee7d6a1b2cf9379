#include "savestate/RetroArchState.h"

#include "savestate/FceummState.h"
#include "savestate/NestopiaState.h"
#include "savestate/RamBlock.h"
#include "savestate/Zlib.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr char RzipMagic[8] = {'#', 'R', 'Z', 'I', 'P', 'v', 0x01, '#'};
constexpr std::size_t RzipHeader = 20;
// The chunk size RetroArch itself writes. A rebuild writes it whatever the file declared: a file
// of tiny chunks is read as it is, but copying its chunk size would cost a deflate per chunk.
constexpr std::uint32_t RetroArchChunkSize = 131072;

void CheckChunkSize(std::uint64_t size, std::uint32_t chunkSize, const StateFailures& failures) {
    if (size > RamContainer::LargestBody) {
        failures.Damaged("it would be larger than " + AnyStateTakes());
    }
    if (chunkSize == 0) {
        failures.Damaged("its chunks have no size");
    }
    if (chunkSize > RamContainer::LargestBody) {
        failures.Damaged("its chunks would be larger than " + AnyStateTakes());
    }
}

// The compressed stream of the chunk whose header is at at.
std::span<const std::uint8_t> CompressedChunk(const Bytes& file, std::size_t at,
                                              const StateFailures& failures) {
    if (file.size() - at < 4 || U32At(file, at) > file.size() - at - 4) {
        failures.Damaged("a compressed chunk runs past its end");
    }
    return std::span(file).subspan(at + 4, U32At(file, at));
}

// Each chunk inflates within what remains of the declared size, so the state never takes more
// than it declares, however many chunks the file holds.
Bytes Unwrapped(const Bytes& file, const StateFailures& failures) {
    if (file.size() < RzipHeader) {
        failures.Damaged("it ends inside its header");
    }
    const std::uint32_t chunkSize = U32At(file, 8);
    const std::uint64_t size = U32At(file, 12) | std::uint64_t{U32At(file, 16)} << 32;
    CheckChunkSize(size, chunkSize, failures);
    const std::string declared = "the " + std::to_string(size) + " bytes it declares";
    Bytes state;
    for (std::size_t at = RzipHeader; at < file.size();) {
        const std::span<const std::uint8_t> stream = CompressedChunk(file, at, failures);
        const std::size_t left = static_cast<std::size_t>(size) - state.size();
        if (left == 0) {
            failures.Damaged("it holds chunks beyond " + declared);
        }
        Inflated chunk =
            InflateAtMost(stream, std::min<std::size_t>(chunkSize, left), Wrapping::Zlib);
        if (chunk.tooLarge) {
            failures.Damaged(left <= chunkSize ? "it inflates to more than " + declared
                                               : "a chunk inflates to more than its chunk size");
        }
        if (!chunk.complete || chunk.consumed != stream.size()) {
            failures.Damaged("a chunk does not inflate");
        }
        state.insert(state.end(), chunk.bytes.begin(), chunk.bytes.end());
        at += 4 + stream.size();
    }
    if (state.size() != size) {
        failures.Damaged("it inflates to " + std::to_string(state.size()) + " bytes, not the " +
                         std::to_string(size) + " it declares");
    }
    return state;
}

Bytes Wrapped(const Bytes& state) {
    constexpr std::size_t chunkSize = RetroArchChunkSize;
    Bytes file(RzipHeader);
    std::copy(std::begin(RzipMagic), std::end(RzipMagic), file.begin());
    PutU32At(file, 8, RetroArchChunkSize);
    PutU32At(file, 12, static_cast<std::uint32_t>(state.size()));
    PutU32At(file, 16, 0);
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

// The MEM block's header. Every block up to END must lie whole in the state, its padding
// included: RetroArch pads every block, so a file cut after a block's data is damaged. A second
// MEM block is refused: RetroArch would load both, the later over the earlier.
std::size_t FindMem(const Bytes& state, const StateFailures& failures) {
    std::size_t memAt = 0;
    for (std::size_t at = 8; at < state.size();) {
        if (state.size() - at < 8 || U32At(state, at + 4) > state.size() - at - 8) {
            failures.Damaged("a block runs past its end");
        }
        const std::size_t padded = Padded(U32At(state, at + 4));
        if (padded > state.size() - at - 8) {
            failures.Damaged("a block ends without its padding");
        }
        if (std::memcmp(&state[at], "MEM ", 4) == 0) {
            if (memAt != 0) {
                failures.Twice("the state of its core");
            }
            memAt = at;
        }
        if (std::memcmp(&state[at], "END ", 4) == 0) {
            break;
        }
        at += 8 + padded;
    }
    if (memAt == 0) {
        throw EFormatError(failures.fileName() + " holds no state of a core");
    }
    return memAt;
}

// The Nestopia block as a core keeps it in MEM: its own length says where it ends, and what
// follows it there (EmulatorJS's record of the input ports, eight bytes) is kept as it is.
class NestopiaInMem : public RamContainer {
public:
    static std::unique_ptr<RamContainer> Parse(const Bytes& core, const std::string& fileName) {
        if (core.size() < 8 || std::size_t{U32At(core, 4)} > core.size() - 8) {
            StateFailures(fileName, "RetroArch save state")
                .Damaged("the Nestopia state of its core runs past its block");
        }
        const auto end = core.begin() + static_cast<std::ptrdiff_t>(8 + U32At(core, 4));
        return std::make_unique<NestopiaInMem>(
            NestopiaBlock::Parse(Bytes(core.begin(), end), fileName), Bytes(end, core.end()));
    }
    NestopiaInMem(NestopiaBlock block, Bytes after)
        : block_(std::move(block)), after_(std::move(after)) {}
    std::span<std::uint8_t> ram() override { return block_.ram(); }
    std::span<const std::uint8_t> ram() const override { return block_.ram(); }
    Bytes Rebuild() const override {
        Bytes core = block_.Rebuild();
        core.insert(core.end(), after_.begin(), after_.end());
        return core;
    }

private:
    NestopiaBlock block_;
    Bytes after_;
};

// The core's state, told by its own first bytes.
std::unique_ptr<RamContainer> CoreState(const Bytes& core, const std::string& fileName) {
    if (NestopiaBlock::BeginsOne(core)) {
        return NestopiaInMem::Parse(core, fileName);
    }
    if (FceummState::BeginsOne(core)) {
        return std::make_unique<FceummState>(FceummState::Parse(core, fileName));
    }
    throw EFormatError(fileName + " holds a state of a core this editor does not read");
}

} // namespace

RetroArchState RetroArchState::Parse(const Bytes& file, const std::string& fileName) {
    const StateFailures failures(fileName, "RetroArch save state");
    const bool wrapped = file.size() >= 8 && std::memcmp(file.data(), RzipMagic, 8) == 0;
    Bytes state = wrapped ? Unwrapped(file, failures) : file;
    if (NestopiaBlock::BeginsOne(state) || FceummState::BeginsOne(state)) {
        std::unique_ptr<RamContainer> core = CoreState(state, fileName);
        RetroArchState parsed(std::move(state), std::move(core));
        parsed.wrapped_ = wrapped;
        parsed.bare_ = true;
        return parsed;
    }
    if (state.size() < 8 || std::memcmp(state.data(), "RASTATE", 7) != 0) {
        throw EFormatError::NotBeginningWith(fileName, "a RetroArch save state", "RASTATE");
    }
    const std::size_t memAt = FindMem(state, failures);
    const Bytes core(state.begin() + static_cast<std::ptrdiff_t>(memAt + 8),
                     state.begin() +
                         static_cast<std::ptrdiff_t>(memAt + 8 + U32At(state, memAt + 4)));
    std::unique_ptr<RamContainer> parsedCore = CoreState(core, fileName);
    RetroArchState parsed(std::move(state), std::move(parsedCore));
    parsed.memAt_ = memAt;
    parsed.wrapped_ = wrapped;
    return parsed;
}

// The blocks after MEM come back as they were; FindMem made sure MEM's padding lies in the state.
Bytes RetroArchState::Rebuild() const {
    const Bytes core = core_->Rebuild();
    if (bare_) {
        return wrapped_ ? Wrapped(core) : core;
    }
    const std::uint32_t oldSize = U32At(state_, memAt_ + 4);
    Bytes state(state_.begin(), state_.begin() + static_cast<std::ptrdiff_t>(memAt_ + 4));
    AppendU32(state, static_cast<std::uint32_t>(core.size()));
    state.insert(state.end(), core.begin(), core.end());
    state.resize(memAt_ + 8 + Padded(core.size()), 0);
    state.insert(state.end(),
                 state_.begin() + static_cast<std::ptrdiff_t>(memAt_ + 8 + Padded(oldSize)),
                 state_.end());
    return wrapped_ ? Wrapped(state) : state;
}
