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

// Mednafen reads its states through zlib's gzread, which joins gzip members one after another;
// the bound holds for all of them together.
Bytes Unwrapped(const Bytes& file, const std::string& fileName) {
    Inflated inflated = InflateGzipMembers(file, RamContainer::LargestBody);
    if (inflated.tooLarge) {
        Damaged(fileName, "it inflates to more than the 16 MiB any state takes");
    }
    if (!inflated.complete) {
        Damaged(fileName, "it does not inflate");
    }
    return std::move(inflated.bytes);
}

// The offset of the data of WRAM among the variables of a MAPR section from start to end, or 0.
std::size_t FindRamVariable(const Bytes& state, std::size_t start, std::size_t end,
                            const std::string& fileName) {
    std::size_t found = 0;
    for (std::size_t variable = start; variable < end;) {
        const std::size_t nameLength = state[variable];
        if (end - variable < 1 + nameLength + 4) {
            Damaged(fileName, "a variable of its MAPR section runs past its end");
        }
        const std::string_view varName(reinterpret_cast<const char*>(&state[variable + 1]),
                                       nameLength);
        const std::uint32_t length = U32At(state, variable + 1 + nameLength);
        const std::size_t data = variable + 1 + nameLength + 4;
        if (length > end - data) {
            Damaged(fileName, "a variable of its MAPR section runs past its end");
        }
        if (varName == "WRAM") {
            if (length != RamContainer::RamSize) {
                Damaged(fileName,
                        "its cartridge RAM holds " + std::to_string(length) + " bytes, not 8192");
            }
            if (found != 0) {
                Damaged(fileName, "it holds its cartridge RAM twice");
            }
            found = data;
        }
        variable = data + length;
    }
    return found;
}

// The offset of the RAM's data in the state; raises when there is none, when there are two (the
// editor cannot tell which one Mednafen keeps) or when the sections do not fit.
std::size_t FindRam(const Bytes& state, std::size_t at, const std::string& fileName) {
    std::size_t found = 0;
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
            const std::size_t ram = FindRamVariable(state, start, start + size, fileName);
            if (ram != 0 && found != 0) {
                Damaged(fileName, "it holds its cartridge RAM twice");
            }
            found = ram != 0 ? ram : found;
        }
        at = start + size;
    }
    if (found == 0) {
        throw EFormatError(fileName + " holds no cartridge RAM");
    }
    return found;
}

// Whether a preview of width x height x 3 bytes fits in room, without forming a product that
// could wrap.
bool PreviewFits(std::uint32_t width, std::uint32_t height, std::size_t room) {
    return width == 0 || height <= room / 3 / width;
}

} // namespace

MednafenState MednafenState::Parse(const Bytes& file, const std::string& fileName) {
    MednafenState parsed;
    parsed.compressed_ = BeginsGzip(file);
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
    const std::uint32_t width = U32At(state, 24);
    const std::uint32_t height = U32At(state, 28);
    if (!PreviewFits(width, height, state.size() - HeaderSize)) {
        Damaged(fileName, "its preview runs past its end");
    }
    const std::size_t preview = std::size_t{width} * height * 3;
    parsed.ramOffset_ = FindRam(state, HeaderSize + preview, fileName);
    return parsed;
}

Bytes MednafenState::Rebuild() const {
    return compressed_ ? DeflateAll(state_, Wrapping::Gzip) : state_;
}
