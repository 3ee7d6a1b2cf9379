#pragma once

// How the editor names the files it keeps of a state, in the backups folder and beside the state:
// a backup is "GROUP NUMBER~TIME", where the group ("party.fc0~1a2b3c4d~") is the state's file name
// and a short hash of its full path, so that two slots of one name in two folders keep apart; the
// number of the write says which is newest, never the clock.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

inline constexpr std::string_view BackupTemporaryStart = ".velmora-new-";

// The state's file name cut to a bound, never inside a character of UTF-8, so that a name near
// the system's longest still leaves room for what follows it.
std::string ReadableOf(const std::string& name);
// The start of every name of one state's backups (and of a journal kept beside them).
std::string GroupOf(const std::string& state);

// A backup's name taken apart: "GROUP NUMBER~TIME", or, as the first editions named them,
// "GROUP TIME".
struct BackupName {
    std::string group;
    std::uint64_t number = 0;
    std::string stamp;
};
std::optional<BackupName> ParseBackupName(const std::string& name);
std::string BackupNameOf(const std::string& group, std::uint64_t number, const std::string& stamp);

// The time as a backup's name holds it (UTC, "20261217T141502123Z"), and as it is shown
// ("2026-12-17 14:15:02.123").
std::string StampNow();
std::string ShownStamp(const std::string& stamp);
