/*
 * Words each refusal of a state as an EFormatError and tracks the offset of its one cartridge RAM:
 * Meet and Join throw at a second block, data() when none was met, so it is asked after the walk.
 */
#include "savestate/RamBlock.h"

namespace {

constexpr std::uint32_t Mebibyte = 1u << 20;
// The message divides in whole numbers, so a bound of 16.5 MiB would be told as 16.
static_assert(RamContainer::LargestBody % Mebibyte == 0, "the largest state is said in MiB");

} // namespace

void StateFailures::Damaged(const std::string& why) const {
    throw EFormatError(fileName_ + " is a damaged " + state_ + ": " + why);
}

void StateFailures::NoRam() const {
    throw EFormatError(fileName_ + " holds no cartridge RAM");
}

void StateFailures::Twice(std::string_view what) const {
    Damaged("it holds " + std::string(what) + " twice");
}

void StateFailures::RamOfSize(std::size_t size) const {
    Damaged("its cartridge RAM holds " + std::to_string(size) + " bytes, not " +
            std::to_string(RamContainer::RamSize));
}

std::string AnyStateTakes() {
    return "the " + std::to_string(RamContainer::LargestBody / Mebibyte) + " MiB any state takes";
}

void OneRamBlock::Meet(std::size_t data, std::size_t size) {
    // Size is judged first: a second block of 4096 bytes is refused for its size, not as a
    // duplicate.
    if (size != RamContainer::RamSize) {
        failures_.RamOfSize(size);
    }
    if (data_) {
        failures_.Twice("its cartridge RAM");
    }
    data_ = data;
}

void OneRamBlock::Join(const OneRamBlock& part) {
    if (part.data_ && data_) {
        failures_.Twice("its cartridge RAM");
    }
    // A part without a RAM must not clear an offset found earlier.
    if (part.data_) {
        data_ = part.data_;
    }
}

std::size_t OneRamBlock::data() const {
    if (!data_) {
        failures_.NoRam();
    }
    return *data_;
}
