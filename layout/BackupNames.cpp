/*
 * Builds and parses the names of backup files, laid out as group, twelve-digit number and UTC
 * stamp. GroupOf ties a group to one state, BackupNameOf appends the number and a stamp from
 * StampNow, and ParseBackupName splits such a name from its end, since the readable part may
 * itself contain the separator.
 */
#include "layout/BackupNames.h"

#include "savestate/Bytes.h"
#include "savestate/Paths.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>

namespace {

constexpr char Separator = '~';
constexpr std::size_t HashLength = 8;
constexpr std::size_t NumberLength = 12;
constexpr std::size_t TimeLength = 19; // 20261217T141502123Z
constexpr std::size_t ReadableLength = 96;

bool AllDigits(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

std::string ReadableOf(const std::string& name) {
    if (name.size() <= ReadableLength) {
        return name;
    }
    // Steps back while the first dropped byte continues a UTF-8 character, so none is split: a
    // three-byte character starting at byte 95 leaves 95 bytes.
    std::size_t cut = ReadableLength;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) {
        --cut;
    }
    return name.substr(0, cut);
}

std::string GroupOf(const std::string& state) {
    // The hash covers the full path, which separates states of the same name in different folders.
    return ReadableOf(LastPartOf(state)) + Separator + ShortHash(FullPathOf(state)) + Separator;
}

std::optional<BackupName> ParseBackupName(const std::string& name) {
    if (name.size() < TimeLength + HashLength + 3 || name.back() != 'Z' ||
        name[name.size() - TimeLength - 1] != Separator ||
        !AllDigits(name.substr(name.size() - TimeLength, 8))) {
        return std::nullopt;
    }
    const std::string stamp = name.substr(name.size() - TimeLength);
    const std::string before = name.substr(0, name.size() - TimeLength);
    const std::size_t numbered = NumberLength + 1;
    // The number is optional: without one, the name parses as number 0. The group keeps its
    // trailing separator, as GroupOf returns it.
    if (before.size() > numbered + 1 &&
        AllDigits(std::string_view(before).substr(before.size() - numbered, NumberLength)) &&
        before[before.size() - numbered - 1] == Separator) {
        return BackupName{before.substr(0, before.size() - numbered),
                          std::stoull(before.substr(before.size() - numbered, NumberLength)),
                          stamp};
    }
    return BackupName{before, 0, stamp};
}

std::string BackupNameOf(const std::string& group, std::uint64_t number, const std::string& stamp) {
    char digits[NumberLength + 1];
    // Zero padding makes text order follow numeric order: 42 becomes 000000000042.
    std::snprintf(digits, sizeof digits, "%012llu", static_cast<unsigned long long>(number));
    return group + digits + Separator + stamp;
}

std::string StampNow() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
        1000;
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%dT%H%M%S", &utc);
    char stamp[40];
    std::snprintf(stamp, sizeof stamp, "%s%03dZ", text, static_cast<int>(millis));
    return stamp;
}

std::string ShownStamp(const std::string& stamp) {
    // Needs a full stamp: 20261217T141502123Z becomes 2026-12-17 14:15:02.123, skipping the T and
    // Z.
    return stamp.substr(0, 4) + "-" + stamp.substr(4, 2) + "-" + stamp.substr(6, 2) + " " +
           stamp.substr(9, 2) + ":" + stamp.substr(11, 2) + ":" + stamp.substr(13, 2) + "." +
           stamp.substr(15, 3);
}
