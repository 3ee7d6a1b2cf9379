#include "savestate/FceuxState.h"

#include "savestate/Zlib.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr std::size_t HeaderSize = 16;
constexpr std::uint32_t RawBody = 0xFFFFFFFF;
constexpr std::uint8_t CartridgeSection = 0x10;
constexpr char RamTag[4] = {'W', 'R', 'A', 'M'};

void PutU32(Bytes& bytes, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

[[noreturn]] void NotAState(const std::string& fileName, const std::string& why) {
    throw EFormatError(fileName + " is not an FCEUX save state: " + why);
}

[[noreturn]] void Damaged(const std::string& fileName, const std::string& why) {
    throw EFormatError(fileName + " is a damaged FCEUX save state: " + why);
}

// Inflates exactly size bytes; anything more, less, or not inflating is damage.
Bytes Inflate(std::span<const std::uint8_t> stream, std::uint32_t size,
              const std::string& fileName) {
    Inflated inflated = InflateAtMost(stream, size, Wrapping::Zlib);
    if (inflated.tooLarge) {
        Damaged(fileName, "its state inflates to more than the " + std::to_string(size) +
                              " bytes it declares");
    }
    if (!inflated.complete) {
        Damaged(fileName, "its state does not inflate");
    }
    if (inflated.bytes.size() != size) {
        Damaged(fileName, "its state inflates to " + std::to_string(inflated.bytes.size()) +
                              " bytes, not the " + std::to_string(size) + " it declares");
    }
    if (inflated.consumed != stream.size()) {
        Damaged(fileName, "its compressed length disagrees with the compressed state");
    }
    return std::move(inflated.bytes);
}

// The offset in the body of the RAM's data among the entries of a cartridge section from start
// to end, or 0 when it holds none.
std::size_t FindRamEntry(const Bytes& body, std::size_t start, std::size_t end,
                         const std::string& fileName) {
    std::size_t found = 0;
    for (std::size_t entry = start; entry < end;) {
        if (end - entry < 8) {
            Damaged(fileName, "an entry of its cartridge section runs past its end");
        }
        const std::uint32_t length = U32At(body, entry + 4);
        if (length > end - entry - 8) {
            Damaged(fileName, "an entry of its cartridge section runs past its end");
        }
        if (std::memcmp(&body[entry], RamTag, 4) == 0) {
            if (length != FceuxState::RamSize) {
                Damaged(fileName,
                        "its cartridge RAM holds " + std::to_string(length) + " bytes, not 8192");
            }
            if (found != 0) {
                Damaged(fileName, "it holds its cartridge RAM twice");
            }
            found = entry + 8;
        }
        entry += 8 + length;
    }
    return found;
}

// The offset in the body of the cartridge RAM's data; raises when there is none, when the
// sections do not fit the body, or when there are two: FCEUX loads the later, so an edit of the
// earlier would be lost.
std::size_t FindRam(const Bytes& body, const std::string& fileName) {
    std::size_t found = 0;
    for (std::size_t at = 0; at < body.size();) {
        if (body.size() - at < 5) {
            Damaged(fileName, "a section header runs past the end of its state");
        }
        const std::uint32_t size = U32At(body, at + 1);
        const std::size_t start = at + 5;
        if (size > body.size() - start) {
            Damaged(fileName, "a section runs past the end of its state");
        }
        if (body[at] == CartridgeSection) {
            const std::size_t ram = FindRamEntry(body, start, start + size, fileName);
            if (ram != 0 && found != 0) {
                Damaged(fileName, "it holds its cartridge RAM twice");
            }
            found = ram != 0 ? ram : found;
        }
        at = start + size;
    }
    if (found == 0) {
        throw EFormatError(fileName + " holds no cartridge RAM");
    }
    return found;
}

} // namespace

FceuxState FceuxState::Parse(const Bytes& file, const std::string& fileName) {
    if (file.size() < 4 || std::memcmp(file.data(), "FCSX", 4) != 0) {
        NotAState(fileName, "it does not begin with FCSX");
    }
    if (file.size() < HeaderSize) {
        Damaged(fileName, "it ends inside its header");
    }
    const std::uint32_t size = U32At(file, 4);
    const std::uint32_t packed = U32At(file, 12);
    if (size > LargestBody) {
        Damaged(fileName, "its state would be " + std::to_string(size) +
                              " bytes, more than the 16 MiB any state takes");
    }
    FceuxState state;
    state.version_ = U32At(file, 8);
    state.compressed_ = packed != RawBody;
    const std::size_t stored = file.size() - HeaderSize;
    if (!state.compressed_) {
        if (stored != size) {
            Damaged(fileName, "its state holds " + std::to_string(stored) + " bytes, not the " +
                                  std::to_string(size) + " it declares");
        }
        state.body_.assign(file.begin() + HeaderSize, file.end());
    } else {
        if (packed != stored) {
            Damaged(fileName, "its compressed length (" + std::to_string(packed) +
                                  " bytes) disagrees with the file (" + std::to_string(stored) +
                                  " bytes after the header)");
        }
        state.body_ = Inflate(std::span(file).subspan(HeaderSize), size, fileName);
    }
    state.ramOffset_ = FindRam(state.body_, fileName);
    return state;
}

Bytes FceuxState::Rebuild() const {
    Bytes file{'F', 'C', 'S', 'X'};
    PutU32(file, static_cast<std::uint32_t>(body_.size()));
    PutU32(file, version_);
    if (!compressed_) {
        PutU32(file, RawBody);
        file.insert(file.end(), body_.begin(), body_.end());
        return file;
    }
    const Bytes packed = DeflateAll(body_, Wrapping::Zlib);
    PutU32(file, static_cast<std::uint32_t>(packed.size()));
    file.insert(file.end(), packed.begin(), packed.end());
    return file;
}
