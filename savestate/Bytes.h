#pragma once

// A file's or a state's bytes, the little-endian numbers every format the editor reads keeps in
// them, the spans and changes of a write in place, and the short hash that names a path in the
// file names the editor makes.

#include <cstddef>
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

// The number of the count bytes (at most 4) from at, lowest first. The caller has made sure they
// lie in bytes: a length read from a file is checked before it becomes a place.
constexpr std::uint32_t LittleEndianAt(std::span<const std::uint8_t> bytes, std::size_t at,
                                       std::size_t count) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < count; ++i) {
        value |= std::uint32_t{bytes[at + i]} << (8 * i);
    }
    return value;
}

// Writes the low count bytes (at most 4) of value from at, lowest first.
constexpr void PutLittleEndian(std::span<std::uint8_t> bytes, std::size_t at, std::size_t count,
                               std::uint32_t value) {
    for (std::size_t i = 0; i < count; ++i) {
        bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

constexpr std::uint32_t U32At(std::span<const std::uint8_t> bytes, std::size_t at) {
    return LittleEndianAt(bytes, at, 4);
}

constexpr void PutU32At(std::span<std::uint8_t> bytes, std::size_t at, std::uint32_t value) {
    PutLittleEndian(bytes, at, 4, value);
}

inline void AppendU32(Bytes& bytes, std::uint32_t value) {
    bytes.resize(bytes.size() + 4);
    PutU32At(bytes, bytes.size() - 4, value);
}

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
