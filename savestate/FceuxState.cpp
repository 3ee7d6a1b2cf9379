/*
 * Takes an FCEUX save state apart and puts it together again. Parse checks the header, keeps the
 * body raw or inflated in body_ and asks FceuSectionsRam where the cartridge RAM lies in it; edits
 * through ram() then change body_ in place, and Rebuild writes a header and that body in the form
 * compressed_ remembers. FceuSectionsRam walks two nested levels of blocks over a given range,
 * because FCEUmm's sections begin after a header and FCEUX's at the start of the body.
 */
#include "savestate/FceuxState.h"

#include "savestate/BlockReader.h"
#include "savestate/RamBlock.h"
#include "savestate/Zlib.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr std::size_t HeaderSize = 16;
constexpr std::uint32_t RawBody = 0xFFFFFFFF;
constexpr std::uint8_t CartridgeSection = 0x10;

// The body inflates to exactly the size the header declares, and its stream is the rest of the
// file.
Bytes Inflate(std::span<const std::uint8_t> stream, std::uint32_t size,
              const StateFailures& failures) {
    const InflateWords words{.beyond = "its state inflates to more than the " +
                                       std::to_string(size) + " bytes it declares",
                             .fails = "its state does not inflate",
                             .fewer =
                                 [size](std::size_t inflated) {
                                     return "its state inflates to " + std::to_string(inflated) +
                                            " bytes, not the " + std::to_string(size) +
                                            " it declares";
                                 },
                             .after = "its compressed length disagrees with the compressed state"};
    return InflateTold(stream, size, Wrapping::Zlib, words, failures).bytes;
}

// The two levels differ in the width of the id, one byte for a section's type and four for an
// entry's tag, and in the words of a failure.
constexpr BlockShape Sections{.idSize = 1,
                              .headerPast = "a section header runs past the end of its state",
                              .dataPast = "a section runs past the end of its state"};
constexpr BlockShape Entries{.idSize = 4,
                             .headerPast = "an entry of its cartridge section runs past its end",
                             .dataPast = "an entry of its cartridge section runs past its end"};

} // namespace

// Every section must fit, and both emulators load a later RAM over an earlier one; a section's
// entries must fit in it.
std::size_t FceuSectionsRam(const Bytes& bytes, std::size_t begin, std::size_t end,
                            const StateFailures& failures) {
    OneRamBlock ram(failures);
    BlockReader sections(bytes, begin, end, Sections, failures);
    while (const std::optional<Block> section = sections.Next()) {
        if (section->id[0] != CartridgeSection) {
            continue;
        }
        OneRamBlock inSection(failures);
        BlockReader entries = sections.Within(*section, Entries);
        while (const std::optional<Block> entry = entries.Next()) {
            if (entry->Is("WRAM")) {
                inSection.Meet(entry->data, entry->size);
            }
        }
        ram.Join(inSection);
    }
    // The offset counts from the start of bytes, not from begin, since both callers add it to the
    // start of their whole buffer.
    return ram.data();
}

FceuxState FceuxState::Parse(const Bytes& file, const std::string& fileName) {
    if (file.size() < 4 || std::memcmp(file.data(), "FCSX", 4) != 0) {
        throw EFormatError::NotBeginningWith(fileName, "an FCEUX save state", "FCSX");
    }
    const StateFailures failures(fileName, "FCEUX save state");
    if (file.size() < HeaderSize) {
        failures.Damaged("it ends inside its header");
    }
    const std::uint32_t size = U32At(file, 4);
    const std::uint32_t packed = U32At(file, 12);
    // The limit is asked before the size is put to use, so a header that declares a huge body is
    // refused before Inflate is given that size.
    if (size > LargestBody) {
        failures.Damaged("its state would be " + std::to_string(size) + " bytes, more than " +
                         AnyStateTakes());
    }
    FceuxState state;
    state.version_ = U32At(file, 8);
    state.compressed_ = packed != RawBody;
    const std::size_t stored = file.size() - HeaderSize;
    if (!state.compressed_) {
        // A raw body must fill the rest of the file exactly: in a file of 1016 bytes, 1000 follow
        // the header, so size must be 1000.
        if (stored != size) {
            failures.Damaged("its state holds " + std::to_string(stored) + " bytes, not the " +
                             std::to_string(size) + " it declares");
        }
        state.body_.assign(file.begin() + HeaderSize, file.end());
    } else {
        // For a compressed body, size is the inflated length, so packed is what must match the
        // file here; Inflate holds size against what comes out.
        if (packed != stored) {
            failures.Damaged("its compressed length (" + std::to_string(packed) +
                             " bytes) disagrees with the file (" + std::to_string(stored) +
                             " bytes after the header)");
        }
        state.body_ = Inflate(std::span(file).subspan(HeaderSize), size, failures);
    }
    state.ramOffset_ = FceuSectionsRam(state.body_, 0, state.body_.size(), failures);
    return state;
}

// Edits through ram() cannot change the length of body_, so the size written here is the one Parse
// read.
Bytes FceuxState::Rebuild() const {
    Bytes file{'F', 'C', 'S', 'X'};
    AppendU32(file, static_cast<std::uint32_t>(body_.size()));
    AppendU32(file, version_);
    if (!compressed_) {
        AppendU32(file, RawBody);
        file.insert(file.end(), body_.begin(), body_.end());
        return file;
    }
    // The length field stands before the stream, so the body has to be compressed first.
    const Bytes packed = DeflateAll(body_, Wrapping::Zlib);
    AppendU32(file, static_cast<std::uint32_t>(packed.size()));
    file.insert(file.end(), packed.begin(), packed.end());
    return file;
}
