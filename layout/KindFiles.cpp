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
    if (emulator.folder.empty() || emulator.otherwise.empty()) {
        return std::string(emulator.folder) + std::string(emulator.otherwise);
    }
    return std::string(emulator.folder) + ", " + std::string(emulator.otherwise);
}

std::string_view FolderOf(SaveStateKind kind) {
    for (const EmulatorOfKind& emulator : EmulatorsTable) {
        if (emulator.kind == kind && !emulator.folder.empty()) {
            return emulator.folder;
        }
    }
    return {};
}
