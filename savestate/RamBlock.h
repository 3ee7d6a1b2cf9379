#pragma once

// What the container codecs share in finding a state's one cartridge RAM: the refusal of a state
// that holds none, one of another size or two, or that would be larger than any state, in the same
// words whichever emulator saved it.

#include "savestate/Errors.h"
#include "savestate/RamContainer.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// The failures of one state, naming its file and what it is damaged as ("FCEUX save state").
class StateFailures {
public:
    StateFailures(const std::string& fileName, std::string_view state)
        : fileName_(fileName), state_(state) {}

    const std::string& fileName() const { return fileName_; }

    [[noreturn]] void Damaged(const std::string& why) const;
    [[noreturn]] void NoRam() const;
    // The emulator loads both, the later over the earlier, so an edit of the one the editor found
    // could be lost. what names the block with its article: "its cartridge RAM".
    [[noreturn]] void Twice(std::string_view what) const;
    [[noreturn]] void RamOfSize(std::size_t size) const;

private:
    std::string fileName_;
    std::string state_;
};

// The words of RamContainer::LargestBody, as a refusal says it: "the 16 MiB any state takes".
std::string AnyStateTakes();

// The one cartridge RAM among the blocks a codec walks; a block of another size is damage.
class OneRamBlock {
public:
    explicit OneRamBlock(const StateFailures& failures) : failures_(failures) {}

    // A RAM block of size bytes whose data begins at data.
    void Meet(std::size_t data, std::size_t size);
    // The block of a part walked on its own, such as a section: a second across parts is refused
    // as one within a part is.
    void Join(const OneRamBlock& part);
    // Where the one block's data begins; refused when there was none.
    std::size_t data() const;

private:
    const StateFailures& failures_;
    std::optional<std::size_t> data_;
};
