/*
 * Turns a text into a short hexadecimal name of fixed width.
 */
#include "savestate/Bytes.h"

#include <cstdio>

std::string ShortHash(std::string_view text) {
    // Keeping the low 32 bits of the 64-bit products gives what 32-bit arithmetic would.
    const auto hash = static_cast<std::uint32_t>(Fnv1a(
        {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}, 2166136261u, 16777619u));
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08x", hash);
    return hex;
}
