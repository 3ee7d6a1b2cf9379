#pragma once

// The web-core target's input, as the target reads it and the seed maker writes it: a byte
// choosing the kind's name (its remainder by the count of KindNames), the file's name (its high
// four bits, by the count of FileNames) and two flags; a byte choosing the quick action; eight
// bytes of a double for the size; two bytes (little-endian) giving the length of the edits' JSON;
// that JSON; and the state, the rest. An input that ends early goes on with zeros and nothing.

#include "layout/SaveStateKind.h"
#include "savestate/Bytes.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace fuzz {

// Every kind's name, then names of none: one in capitals, another emulator's, an empty one.
inline const std::vector<std::string>& KindNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> all;
        for (const KindLayout& layout : KindLayouts) {
            all.emplace_back(layout.name);
        }
        all.insert(all.end(), {"FCEUX", "snes9x", ""});
        return all;
    }();
    return names;
}

// A file name of each kind's pattern: "*.fc*" gives "fuzz.fc0".
inline const std::vector<std::string>& FileNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> all;
        for (const KindLayout& layout : KindLayouts) {
            std::string name = "fuzz" + std::string(layout.pattern.substr(1));
            std::replace(name.begin(), name.end(), '*', '0');
            all.push_back(name);
        }
        return all;
    }();
    return names;
}

// The flags of the kind's byte.
constexpr std::uint8_t WholePages = 0x08;     // the plan is prepared for whole character blocks
constexpr std::uint8_t ChecksTheState = 0x04; // the write is checked against the state as opened

struct WebCoreInput {
    std::uint8_t kindByte = 0;
    std::int8_t quickAction = 0;
    double stateSize = 0;
    std::string edits;
    std::string state;

    std::size_t nameRow() const { return kindByte % KindNames().size(); }
    std::size_t fileRow() const { return (kindByte >> 4) % FileNames().size(); }
    const std::string& kindName() const { return KindNames()[nameRow()]; }
    const std::string& fileName() const { return FileNames()[fileRow()]; }
};

inline WebCoreInput ReadWebCoreInput(std::span<const std::uint8_t> input) {
    const auto take = [&input](std::size_t count) {
        const std::span<const std::uint8_t> taken = input.first(std::min(count, input.size()));
        input = input.subspan(taken.size());
        return taken;
    };
    const auto byte = [&take] {
        const std::span<const std::uint8_t> one = take(1);
        return one.empty() ? std::uint8_t{0} : one[0];
    };
    const auto text = [](std::span<const std::uint8_t> bytes) {
        return std::string(bytes.begin(), bytes.end());
    };
    WebCoreInput read;
    read.kindByte = byte();
    read.quickAction = static_cast<std::int8_t>(byte());
    // An input that ends inside the double leaves its other bytes zero.
    const std::span<const std::uint8_t> size = take(sizeof read.stateSize);
    std::array<std::uint8_t, sizeof read.stateSize> sizeBytes{};
    std::copy(size.begin(), size.end(), sizeBytes.begin());
    std::memcpy(&read.stateSize, sizeBytes.data(), sizeBytes.size());
    std::array<std::uint8_t, 2> length = {byte(), byte()};
    read.edits = text(take(LittleEndianAt(length, 0, length.size())));
    read.state = text(take(input.size()));
    return read;
}

inline Bytes WebCoreSeed(const WebCoreInput& input) {
    Bytes seed = {input.kindByte, static_cast<std::uint8_t>(input.quickAction)};
    seed.resize(2 + sizeof input.stateSize + 2);
    std::memcpy(seed.data() + 2, &input.stateSize, sizeof input.stateSize);
    PutLittleEndian(seed, 2 + sizeof input.stateSize, 2,
                    static_cast<std::uint32_t>(input.edits.size()));
    seed.insert(seed.end(), input.edits.begin(), input.edits.end());
    seed.insert(seed.end(), input.state.begin(), input.state.end());
    return seed;
}

// The first kind's byte with the flags that names the kind and a file of its pattern, or else the
// first without them; none where no byte names both.
inline std::optional<std::uint8_t> KindByteOf(SaveStateKind kind, std::uint8_t flags) {
    // The kind's value is its row counted from 1, in KindNames and FileNames as in KindLayouts.
    const auto row = static_cast<std::size_t>(static_cast<int>(kind) - 1);
    std::optional<std::uint8_t> found;
    for (int value = 0; value < 256; ++value) {
        WebCoreInput input;
        input.kindByte = static_cast<std::uint8_t>(value);
        if (input.nameRow() != row || input.fileRow() != row) {
            continue;
        }
        if ((input.kindByte & (WholePages | ChecksTheState)) == flags) {
            return input.kindByte;
        }
        found = found ? found : input.kindByte;
    }
    return found;
}

} // namespace fuzz
