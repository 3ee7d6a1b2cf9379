#include "savestate/MednafenState.h"

#include "savestate/Zlib.h"

#include <cstring>
#include <string_view>

namespace {

constexpr std::size_t HeaderSize = 32;
constexpr std::uint32_t BigEndianFlag = 0x80000000u;
constexpr std::size_t SectionNameSize = 32;

[[noreturn]] void Damaged(const std::string& fileName, const std::string& why) {
    throw EFormatError(fileName + " is a damaged Mednafen save state: " + why);
}

bool IsGzip(const Bytes& file) {
    return file.size() >= 2 && file[0] == 0x1F && file[1] == 0x8B;
}

Bytes Unwrapped(const Bytes& file, const std::string& fileName) {
    Inflated inflated = InflateAtMost(file, RamContainer::LargestBody, Wrapping::Gzip);
    if (inflated.tooLarge) {
        Damaged(fileName, "it inflates to more than the 16 MiB any state takes");
    }
    if (!inflated.complete) {
        Damaged(fileName, "it does not inflate");
    }
    return std::move(inflated.bytes);
}

// The offset of the RAM's data in the state; raises when there is none or the sections do not fit.
std::size_t FindRam(const Bytes& state, std::size_t at, const std::string& fileName) {
    while (at < state.size()) {
        if (state.size() - at < SectionNameSize + 4) {
            Damaged(fileName, "a section header runs past its end");
        }
        const std::string_view name(
            reinterpret_cast<const char*>(&state[at]),
            strnlen(reinterpret_cast<const char*>(&state[at]), SectionNameSize));
        const std::uint32_t size = U32At(state, at + SectionNameSize);
        const std::size_t start = at + SectionNameSize + 4;
        if (size > state.size() - start) {
            Damaged(fileName, "a section runs past its end");
        }
        if (name == "MAPR") {
            for (std::size_t variable = start; variable < start + size;) {
                const std::size_t nameLength = state[variable];
                if (start + size - variable < 1 + nameLength + 4) {
                    Damaged(fileName, "a variable of its MAPR section runs past its end");
                }
                const std::string_view varName(reinterpret_cast<const char*>(&state[variable + 1]),
                                               nameLength);
                const std::uint32_t length = U32At(state, variable + 1 + nameLength);
                const std::size_t data = variable + 1 + nameLength + 4;
                if (length > start + size - data) {
                    Damaged(fileName, "a variable of its MAPR section runs past its end");
                }
                if (varName == "WRAM") {
                    if (length != RamContainer::RamSize) {
                        Damaged(fileName, "its cartridge RAM holds " + std::to_string(length) +
                                              " bytes, not 8192");
                    }
                    return data;
                }
                variable = data + length;
            }
        }
        at = start + size;
    }
    throw EFormatError(fileName + " holds no cartridge RAM");
}

} // namespace

MednafenState MednafenState::Parse(const Bytes& file, const std::string& fileName) {
    MednafenState parsed;
    parsed.compressed_ = IsGzip(file);
    parsed.state_ = parsed.compressed_ ? Unwrapped(file, fileName) : file;
    const Bytes& state = parsed.state_;
    if (state.size() < 8 || std::memcmp(state.data(), "MDFNSVST", 8) != 0) {
        throw EFormatError(fileName +
                           " is not a Mednafen save state: it does not begin with MDFNSVST");
    }
    if (state.size() < HeaderSize) {
        Damaged(fileName, "it ends inside its header");
    }
    const std::uint32_t total = U32At(state, 20);
    if ((total & BigEndianFlag) != 0) {
        throw EFormatError(fileName +
                           " holds its values big-endian, which this editor does not read");
    }
    if (total != state.size()) {
        Damaged(fileName, "it holds " + std::to_string(state.size()) + " bytes, not the " +
                              std::to_string(total) + " it declares");
    }
    const std::uint64_t preview = std::uint64_t{U32At(state, 24)} * U32At(state, 28) * 3;
    if (preview > state.size() - HeaderSize) {
        Damaged(fileName, "its preview runs past its end");
    }
    parsed.ramOffset_ = FindRam(state, HeaderSize + static_cast<std::size_t>(preview), fileName);
    return parsed;
}

Bytes MednafenState::Rebuild() const {
    return compressed_ ? DeflateAll(state_, Wrapping::Gzip) : state_;
}
