#include "layout/Backups.h"

#include "savestate/Functions.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <system_error>
#include <thread>

namespace fs = std::filesystem;

namespace {

constexpr char Separator = '~';
constexpr std::size_t HashLength = 8;
constexpr std::size_t TimeLength = 19; // 20261217T141502123Z

// The state's full path, so that two slots of one name in two folders keep apart.
std::string FullPathOf(const std::string& state) {
    std::error_code failed;
    const fs::path canonical = fs::weakly_canonical(fs::absolute(state), failed);
    return failed ? fs::absolute(state).lexically_normal().string() : canonical.string();
}

// FNV-1a: short, stable across builds and machines, and no secret to keep.
std::string ShortHash(const std::string& text) {
    std::uint32_t hash = 2166136261u;
    for (const char c : text) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 16777619u;
    }
    char hex[HashLength + 1];
    std::snprintf(hex, sizeof hex, "%08x", hash);
    return hex;
}

std::string PrefixOf(const std::string& state) {
    return fs::path(state).filename().string() + Separator + ShortHash(FullPathOf(state)) +
           Separator;
}

std::string TimeNow() {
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

// "20261217T141502123Z" as "2026-12-17 14:15:02.123".
std::string Readable(const std::string& stamp) {
    return stamp.substr(0, 4) + "-" + stamp.substr(4, 2) + "-" + stamp.substr(6, 2) + " " +
           stamp.substr(9, 2) + ":" + stamp.substr(11, 2) + ":" + stamp.substr(13, 2) + "." +
           stamp.substr(15, 3);
}

// The time of a backup's name, or none for a name that is no backup.
std::optional<std::string> StampOf(const std::string& name) {
    if (name.size() < TimeLength + HashLength + 3 ||
        name[name.size() - TimeLength - 1] != Separator || name.back() != 'Z') {
        return std::nullopt;
    }
    return name.substr(name.size() - TimeLength);
}

// "party.fc0~1a2b3c4d~": the backups of one state.
std::string GroupOf(const std::string& name) {
    return name.substr(0, name.size() - TimeLength);
}

struct Found {
    fs::path path;
    std::string stamp;
    std::uintmax_t size;
};

std::vector<Found> EveryBackupIn(const std::string& folder) {
    std::vector<Found> found;
    std::error_code failed;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, failed)) {
        const std::string name = entry.path().filename().string();
        if (const auto stamp = StampOf(name); stamp && entry.is_regular_file(failed)) {
            found.push_back({entry.path(), *stamp, entry.file_size(failed)});
        }
    }
    std::sort(found.begin(), found.end(),
              [](const Found& a, const Found& b) { return a.stamp > b.stamp; });
    return found;
}

[[noreturn]] void CannotKeep(const std::string& state, const std::string& folder,
                             const std::string& why) {
    throw EBackupError("Cannot keep the state as it was before saving " + state + " in " + folder +
                       ": " + why + "; nothing was written");
}

// The folder and the folders above it that are missing, each for the player alone.
void MakeFolder(const std::string& state, const std::string& folder) {
    std::error_code failed;
    fs::create_directories(folder, failed);
    if (failed || !fs::is_directory(folder)) {
        CannotKeep(state, folder, failed ? failed.message() : "it is no folder");
    }
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, failed);
}

} // namespace

std::optional<BackupFolder> BackupFolder::OfTheEnvironment() {
    const char* stateHome = std::getenv("XDG_STATE_HOME");
    if (stateHome != nullptr && stateHome[0] == '/') {
        return BackupFolder(std::string(stateHome) + "/velmora-vazode/backups");
    }
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') {
        return BackupFolder(std::string(home) + "/.local/state/velmora-vazode/backups");
    }
    return std::nullopt;
}

Backup BackupFolder::keep(const std::string& state, const std::vector<std::uint8_t>& bytes) const {
    MakeFolder(state, path_);
    const std::string prefix = PrefixOf(state);
    for (int attempt = 0;; ++attempt) {
        const std::string stamp = TimeNow();
        const fs::path file = fs::path(path_) / (prefix + stamp);
        try {
            WriteNewWholeFile(file.string(), bytes, 0600);
            prune();
            return {file.string(), Readable(stamp), bytes.size()};
        } catch (const EFOpenError&) {
            if (attempt >= 3) { // the same millisecond, again and again
                CannotKeep(state, path_, "a backup of that time is there already");
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        } catch (const EVelmoraError& failure) {
            CannotKeep(state, path_, failure.what());
        }
    }
}

std::vector<Backup> BackupFolder::of(const std::string& state) const {
    const std::string prefix = PrefixOf(state);
    std::vector<Backup> backups;
    for (const Found& found : EveryBackupIn(path_)) {
        if (GroupOf(found.path.filename().string()) == prefix) {
            backups.push_back({found.path.string(), Readable(found.stamp), found.size});
        }
    }
    return backups;
}

// The newest of each state are kept; beyond the bound in all, the oldest of any state go first.
void BackupFolder::prune() const {
    std::map<std::string, std::size_t> keptOfGroup;
    std::vector<Found> kept;
    std::uintmax_t keptInAll = 0;
    std::error_code failed;
    for (const Found& found : EveryBackupIn(path_)) {
        if (++keptOfGroup[GroupOf(found.path.filename().string())] > BackupsKeptOfEachState) {
            fs::remove(found.path, failed);
        } else {
            kept.push_back(found);
            keptInAll += found.size;
        }
    }
    // The newest stays, whatever its size.
    while (kept.size() > 1 && keptInAll > BackupsKeptInAll) {
        fs::remove(kept.back().path, failed);
        keptInAll -= kept.back().size;
        kept.pop_back();
    }
}
