#include "savestate/BlockReader.h"

#include <algorithm>
#include <string>

bool Block::Is(std::string_view name) const {
    return std::equal(id.begin(), id.end(), name.begin(), name.end(),
                      [](std::uint8_t a, char b) { return a == static_cast<std::uint8_t>(b); });
}

std::optional<Block> BlockReader::Next() {
    if (at_ >= end_) {
        return std::nullopt;
    }
    return Take();
}

// Each length is compared with what is left after the header, never added to a place first, so
// that no sum can wrap, on a 32-bit size_t (the page's core) as on a 64-bit one.
Block BlockReader::Take() {
    const std::size_t left = at_ < end_ ? end_ - at_ : 0;
    if (shape_.namedByItsLength && left == 0) {
        failures_.Damaged(std::string(shape_.headerPast));
    }
    const std::size_t named = shape_.namedByItsLength ? 1 : 0;
    const std::size_t idSize = shape_.namedByItsLength ? bytes_[at_] : shape_.idSize;
    const std::size_t header = named + idSize + 4;
    if (left < header) {
        failures_.Damaged(std::string(shape_.headerPast));
    }
    const std::uint32_t size = U32At(bytes_, at_ + named + idSize);
    if (size > left - header) {
        failures_.Damaged(std::string(shape_.dataPast));
    }
    const std::size_t padded = shape_.Padded(size);
    if (padded > left - header) {
        failures_.Damaged(std::string(shape_.paddingPast));
    }
    const Block block{at_, bytes_.subspan(at_ + named, idSize), at_ + header, size,
                      at_ + header + padded};
    at_ = block.end;
    return block;
}
