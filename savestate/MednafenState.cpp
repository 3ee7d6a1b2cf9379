#include "savestate/MednafenState.h"

#include "savestate/BlockReader.h"
#include "savestate/RamBlock.h"
#include "savestate/Zlib.h"

#include <cstring>
#include <string_view>

namespace {

constexpr std::size_t HeaderSize = 32;
constexpr std::uint32_t BigEndianFlag = 0x80000000u;
constexpr std::size_t SectionNameSize = 32;

// Mednafen reads its states through zlib's gzread, which joins gzip members one after another;
// the bound holds for all of them together.
Bytes Unwrapped(const Bytes& file, const StateFailures& failures) {
    const InflateWords words{.beyond = "it inflates to more than " + AnyStateTakes(),
                             .fails = "it does not inflate"};
    return InflateMembersTold(file, RamContainer::LargestBody, words, failures).bytes;
}

constexpr BlockShape Sections{.idSize = SectionNameSize,
                              .headerPast = "a section header runs past its end",
                              .dataPast = "a section runs past its end"};
constexpr BlockShape Variables{.namedByItsLength = true,
                               .headerPast = "a variable of its MAPR section runs past its end",
                               .dataPast = "a variable of its MAPR section runs past its end"};

// A section's name: its 32 bytes up to the first NUL.
std::string_view SectionName(const Block& section) {
    const auto* name = reinterpret_cast<const char*>(section.id.data());
    return {name, strnlen(name, section.id.size())};
}

// The offset of the RAM's data in the state; every section must fit, every variable of MAPR in
// it, and of two RAMs the editor cannot tell which one Mednafen keeps.
std::size_t FindRam(const Bytes& state, std::size_t at, const StateFailures& failures) {
    OneRamBlock ram(failures);
    BlockReader sections(state, at, state.size(), Sections, failures);
    while (const std::optional<Block> section = sections.Next()) {
        if (SectionName(*section) != "MAPR") {
            continue;
        }
        OneRamBlock inSection(failures);
        BlockReader variables = sections.Within(*section, Variables);
        while (const std::optional<Block> variable = variables.Next()) {
            if (variable->Is("WRAM")) {
                inSection.Meet(variable->data, variable->size);
            }
        }
        ram.Join(inSection);
    }
    return ram.data();
}

// Whether a preview of width x height x 3 bytes fits in room, without forming a product that
// could wrap.
bool PreviewFits(std::uint32_t width, std::uint32_t height, std::size_t room) {
    return width == 0 || height <= room / 3 / width;
}

} // namespace

MednafenState MednafenState::Parse(const Bytes& file, const std::string& fileName) {
    const StateFailures failures(fileName, "Mednafen save state");
    MednafenState parsed;
    parsed.compressed_ = BeginsGzip(file);
    parsed.state_ = parsed.compressed_ ? Unwrapped(file, failures) : file;
    const Bytes& state = parsed.state_;
    if (state.size() < 8 || std::memcmp(state.data(), "MDFNSVST", 8) != 0) {
        throw EFormatError::NotBeginningWith(fileName, "a Mednafen save state", "MDFNSVST");
    }
    if (state.size() < HeaderSize) {
        failures.Damaged("it ends inside its header");
    }
    const std::uint32_t total = U32At(state, 20);
    if ((total & BigEndianFlag) != 0) {
        throw EFormatError(fileName +
                           " holds its values big-endian, which this editor does not read");
    }
    if (total != state.size()) {
        failures.Damaged("it holds " + std::to_string(state.size()) + " bytes, not the " +
                         std::to_string(total) + " it declares");
    }
    const std::uint32_t width = U32At(state, 24);
    const std::uint32_t height = U32At(state, 28);
    if (!PreviewFits(width, height, state.size() - HeaderSize)) {
        failures.Damaged("its preview runs past its end");
    }
    const std::size_t preview = std::size_t{width} * height * 3;
    parsed.ramOffset_ = FindRam(state, HeaderSize + preview, failures);
    return parsed;
}

Bytes MednafenState::Rebuild() const {
    return compressed_ ? DeflateAll(state_, Wrapping::Gzip) : state_;
}
