/*
 * Turns the table rows on kinds and emulators into plain values: globs without digit ranges, and
 * the place of an emulator's states on a given system. PlaceOn makes the choice of place for both
 * lookups by system, while WhereFound does the wording.
 */
#include "layout/KindFiles.h"

#include <stdexcept>

std::vector<std::string> ExpandedGlobs(const KindFiles& files) {
    std::vector<std::string> globs;
    for (const std::string_view glob : files.globs) {
        if (glob.empty()) {
            break;
        }
        const std::size_t open = glob.find('[');
        if (open == std::string_view::npos) {
            globs.emplace_back(glob);
            continue;
        }
        // "[0-9]" takes five characters, and the length is tested first so that the indexes after
        // it stay inside the glob. In "*.ss[0-9]" the bracket is at 4 and the size is 9, which
        // just fits.
        if (glob.size() < open + 5 || glob[open + 2] != '-' || glob[open + 4] != ']' ||
            glob[open + 1] > glob[open + 3]) {
            throw std::logic_error("the glob " + std::string(glob) +
                                   " holds no range such as [0-9]");
        }
        for (char digit = glob[open + 1]; digit <= glob[open + 3]; ++digit) {
            globs.push_back(std::string(glob.substr(0, open)) + digit +
                            std::string(glob.substr(open + 5)));
        }
    }
    return globs;
}

std::string WhereFound(const EmulatorOfKind& emulator) {
    // With one part empty, joining them yields the other without a stray comma.
    if (emulator.folder.empty() || emulator.otherwise.empty()) {
        return std::string(emulator.folder) + std::string(emulator.otherwise);
    }
    return std::string(emulator.folder) + ", " + std::string(emulator.otherwise);
}

namespace {

// Where the emulator keeps its states on the system, folder or words; none for no version there.
std::optional<std::string_view> PlaceOn(const EmulatorOfKind& emulator, System system) {
    // An empty folder is still an answer here, not none: the words in otherwise then hold for
    // every system.
    if (system == System::Linux || emulator.folder.empty()) {
        return emulator.folder;
    }
    // elsewhere has no entry for Linux, so Windows, numbered 1, is at index 0.
    const std::string_view place = emulator.elsewhere[static_cast<std::size_t>(system) - 1];
    return place.empty() ? std::nullopt : std::optional(place);
}

} // namespace

std::optional<std::string> WhereFoundOn(const EmulatorOfKind& emulator, System system) {
    const std::optional<std::string_view> place = PlaceOn(emulator, system);
    if (!place) {
        return std::nullopt;
    }
    // Swapping the folder in a copy keeps the otherwise words in the result.
    EmulatorOfKind there = emulator;
    there.folder = *place;
    return WhereFound(there);
}

std::string_view FolderOfOn(SaveStateKind kind, System system) {
    for (const EmulatorOfKind& emulator : EmulatorsTable) {
        // The first row with a folder decides, even when its place on this system is none; later
        // rows of the kind are not tried.
        if (emulator.kind == kind && !emulator.folder.empty()) {
            return PlaceOn(emulator, system).value_or(std::string_view());
        }
    }
    return {};
}
