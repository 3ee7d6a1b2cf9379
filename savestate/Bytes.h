#pragma once

// A file's or a state's bytes, the spans and changes of a write in place, and the short hash that
// names a path in the file names the editor makes.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

// One byte of a change made in place, and a span of the file that must exist before it.
struct ByteChange {
    int offset;
    std::uint8_t value;
};
struct ByteSpan {
    int offset;
    int count;
};

// FNV-1a: short, stable across builds and machines, and no secret to keep.
constexpr std::uint64_t Fnv1a(std::span<const std::uint8_t> bytes, std::uint64_t hash,
                              std::uint64_t prime) {
    for (const std::uint8_t byte : bytes) {
        hash = (hash ^ byte) * prime;
    }
    return hash;
}

// The text's 32-bit FNV-1a as eight hex digits: the same for one path on every run.
std::string ShortHash(std::string_view text);
