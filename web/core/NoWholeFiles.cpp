// The page works on the bytes the browser handed it, never on files of the machine: the whole-file
// reads and replacements of the desktop have no place here, and say so if anything asks.

#include "savestate/WholeFile.h"

namespace {

[[noreturn]] void NoFiles(const std::string& fileName) {
    throw EFOpenError(fileName, "the page opens the bytes the browser hands it, not files");
}

} // namespace

std::vector<std::uint8_t> ReadWholeFile(const std::string& fileName, std::size_t) {
    NoFiles(fileName);
}

std::vector<std::uint8_t> ReadFirstBytes(const std::string& fileName, std::size_t) {
    NoFiles(fileName);
}

void ReplaceWholeFile(const std::string& fileName, const std::vector<std::uint8_t>&,
                      const std::vector<std::uint8_t>&, const BeforeFirstByte&) {
    NoFiles(fileName);
}

void ChangeInPlace(const std::string& fileName, const std::vector<std::uint8_t>&,
                   std::span<const ByteSpan>, std::span<const ByteChange>, const BeforeFirstByte&) {
    NoFiles(fileName);
}

bool FileVersion::operator==(const FileVersion& other) const = default;

FileVersion VersionOf(const std::string&) {
    return {};
}
