/*
 * Recognises an FCEUmm state by its first four bytes and finds the cartridge RAM in it. Parse
 * checks the header against the bytes at hand and passes the range of the sections to
 * FceuSectionsRam, whose offset ram() then reads and writes through.
 */
#include "savestate/FceummState.h"

#include "savestate/FceuxState.h"
#include "savestate/RamBlock.h"

#include <algorithm>

namespace {

constexpr std::size_t FceummHeaderSize = 16;
constexpr std::uint8_t FceummMagic[4] = {'F', 'C', 'S', 0xFF};

} // namespace

bool FceummState::BeginsOne(std::span<const std::uint8_t> bytes) {
    return bytes.size() >= 4 &&
           std::equal(std::begin(FceummMagic), std::end(FceummMagic), bytes.begin());
}

FceummState FceummState::Parse(const Bytes& state, const std::string& fileName) {
    const StateFailures failures(fileName, "FCEUmm state");
    if (!BeginsOne(state)) {
        throw EFormatError::NotBeginningWith(fileName, "an FCEUmm state", "FCS");
    }
    if (state.size() < FceummHeaderSize) {
        failures.Damaged("it ends inside its header");
    }
    const std::uint32_t sections = U32At(state, 4);
    // The header's size comes off the file's, which the check above keeps from wrapping below
    // zero. Bytes after the sections are accepted: a state of 100 bytes may declare 84 or fewer.
    if (sections > state.size() - FceummHeaderSize) {
        failures.Damaged("its sections would be " + std::to_string(sections) +
                         " bytes, more than the " +
                         std::to_string(state.size() - FceummHeaderSize) + " it holds");
    }
    FceummState parsed;
    parsed.state_ = state;
    parsed.ramOffset_ =
        FceuSectionsRam(state, FceummHeaderSize, FceummHeaderSize + sections, failures);
    return parsed;
}
