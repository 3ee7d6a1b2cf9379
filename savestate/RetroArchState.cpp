#include "savestate/RetroArchState.h"

#include "savestate/BlockReader.h"
#include "savestate/FceummState.h"
#include "savestate/NestopiaState.h"
#include "savestate/RamBlock.h"
#include "savestate/Zlib.h"

#include <algorithm>
#include <cstring>
#include <optional>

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

constexpr BlockShape RzipChunks{.headerPast = "a compressed chunk runs past its end",
                                .dataPast = "a compressed chunk runs past its end"};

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
    BlockReader chunks(file, RzipHeader, file.size(), RzipChunks, failures);
    while (const std::optional<Block> chunk = chunks.Next()) {
        const std::span<const std::uint8_t> stream =
            std::span(file).subspan(chunk->data, chunk->size);
        const std::size_t left = static_cast<std::size_t>(size) - state.size();
        if (left == 0) {
            failures.Damaged("it holds chunks beyond " + declared);
        }
        const InflateWords words{.beyond = left <= chunkSize
                                               ? "it inflates to more than " + declared
                                               : "a chunk inflates to more than its chunk size",
                                 .fails = "a chunk does not inflate",
                                 .after = "a chunk does not inflate"};
        const Inflated inflated = InflateTold(stream, std::min<std::size_t>(chunkSize, left),
                                              Wrapping::Zlib, words, failures);
        state.insert(state.end(), inflated.bytes.begin(), inflated.bytes.end());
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

// RetroArch pads every block, so a file cut after a block's data is damaged.
constexpr BlockShape Blocks{.idSize = 4,
                            .alignment = 8,
                            .headerPast = "a block runs past its end",
                            .dataPast = "a block runs past its end",
                            .paddingPast = "a block ends without its padding"};

// The MEM block. Every block up to END must lie whole in the state, its padding included. A second
// MEM block is refused: RetroArch would load both, the later over the earlier.
Block FindMem(const Bytes& state, const StateFailures& failures) {
    std::optional<Block> mem;
    BlockReader blocks(state, 8, state.size(), Blocks, failures);
    while (const std::optional<Block> block = blocks.Next()) {
        if (block->Is("MEM ")) {
            if (mem) {
                failures.Twice("the state of its core");
            }
            mem = block;
        }
        if (block->Is("END ")) {
            break;
        }
    }
    if (!mem) {
        throw EFormatError(failures.fileName() + " holds no state of a core");
    }
    return *mem;
}

constexpr BlockShape NestopiaInCore{
    .idSize = 4,
    .headerPast = "the Nestopia state of its core runs past its block",
    .dataPast = "the Nestopia state of its core runs past its block"};

// The Nestopia block as a core keeps it in MEM: its own length says where it ends, and what
// follows it there (EmulatorJS's record of the input ports, eight bytes) is kept as it is.
class NestopiaInMem : public RamContainer {
public:
    static std::unique_ptr<RamContainer> Parse(const Bytes& core, const std::string& fileName) {
        const StateFailures failures(fileName, "RetroArch save state");
        const Block nestopia = BlockReader(core, 0, core.size(), NestopiaInCore, failures).Take();
        const auto end = core.begin() + static_cast<std::ptrdiff_t>(nestopia.end);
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
    const Block mem = FindMem(state, failures);
    const Bytes core(state.begin() + static_cast<std::ptrdiff_t>(mem.data),
                     state.begin() + static_cast<std::ptrdiff_t>(mem.dataEnd()));
    std::unique_ptr<RamContainer> parsedCore = CoreState(core, fileName);
    RetroArchState parsed(std::move(state), std::move(parsedCore));
    parsed.memAt_ = mem.at;
    parsed.memDataEnd_ = mem.dataEnd();
    parsed.memEnd_ = mem.end;
    parsed.wrapped_ = wrapped;
    return parsed;
}

// The blocks around MEM come back as they were, and so does the padding after the core's state:
// it is RetroArch's, not the core's, and the parse takes any. Where the core's state changed its
// length, the padding keeps its bytes as far as they reach and zeros, as RetroArch pads, fill the
// rest. FindMem made sure MEM's padding lies in the state.
Bytes RetroArchState::Rebuild() const {
    const Bytes core = core_->Rebuild();
    if (bare_) {
        return wrapped_ ? Wrapped(core) : core;
    }
    Bytes state(state_.begin(), state_.begin() + static_cast<std::ptrdiff_t>(memAt_ + 4));
    AppendU32(state, static_cast<std::uint32_t>(core.size()));
    state.insert(state.end(), core.begin(), core.end());
    const std::size_t padding = Blocks.Padded(core.size()) - core.size();
    const std::size_t kept = std::min(padding, memEnd_ - memDataEnd_);
    const auto oldPadding = state_.begin() + static_cast<std::ptrdiff_t>(memDataEnd_);
    state.insert(state.end(), oldPadding, oldPadding + static_cast<std::ptrdiff_t>(kept));
    state.resize(state.size() + padding - kept, 0);
    state.insert(state.end(), state_.begin() + static_cast<std::ptrdiff_t>(memEnd_), state_.end());
    return wrapped_ ? Wrapped(state) : state;
}
