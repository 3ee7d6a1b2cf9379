#pragma once

// The open-state target's input, as the target reads it and the seed maker writes it: a state,
// then PlanSize bytes that make the plan. The plan's first byte is the kind's row in KindLayouts
// (its remainder by their count), the second the plan's shape; the edits and the quick action
// follow (fuzz_open_state.cpp). A plan shorter than its bytes goes on with zeros.

#include "layout/SaveStateKind.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace fuzz {

constexpr std::size_t PlanSize = 64;

class PlanBytes {
public:
    explicit PlanBytes(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    std::uint8_t next() {
        if (bytes_.empty()) {
            return 0;
        }
        const std::uint8_t byte = bytes_.front();
        bytes_ = bytes_.subspan(1);
        return byte;
    }
    std::uint32_t next32() {
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            value |= std::uint32_t{next()} << (8 * i);
        }
        return value;
    }

private:
    std::span<const std::uint8_t> bytes_;
};

struct OpenStateInput {
    std::span<const std::uint8_t> state;
    SaveStateKind kind;
    PlanBytes plan; // after the kind's byte
};

// None for an input shorter than a plan.
inline std::optional<OpenStateInput> ReadOpenStateInput(std::span<const std::uint8_t> input) {
    if (input.size() < PlanSize) {
        return std::nullopt;
    }
    PlanBytes plan(input.last(PlanSize));
    const SaveStateKind kind = KindLayouts[plan.next() % KindLayouts.size()].kind;
    return OpenStateInput{input.first(input.size() - PlanSize), kind, plan};
}

// The input of the state of the kind, with the plan's bytes after the kind's (at most
// PlanSize - 1 of them).
inline Bytes OpenStateSeed(std::span<const std::uint8_t> state, SaveStateKind kind,
                           std::span<const std::uint8_t> plan) {
    Bytes seed(state.begin(), state.end());
    Bytes planBytes(PlanSize, 0);
    // The kind's value is its row counted from 1.
    planBytes[0] = static_cast<std::uint8_t>(static_cast<int>(kind) - 1);
    std::copy_n(plan.begin(), std::min(plan.size(), PlanSize - 1), planBytes.begin() + 1);
    seed.insert(seed.end(), planBytes.begin(), planBytes.end());
    return seed;
}

} // namespace fuzz
