#pragma once

#include "layout/SaveStateKind.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// How the desktop knows a kind's files, one row a kind in the order of KindLayouts: the MIME type
// a file manager gives them and the names it gives it for, and the words the manuals and the
// README name the kind with. packaging/make_kind_files writes the MIME types, the desktop entry,
// the software centre's page and the manual pages from these rows and KindLayouts.
struct KindFiles {
    SaveStateKind kind;
    std::string_view mimeType;
    std::string_view comment; // the type's name in a file manager
    // The names the emulator gives its states, narrower than the open dialog's pattern so that a
    // file manager does not offer the editor for "build.stderr"; a range of digits ("[1-9]")
    // stands for one glob a digit. None beyond the first empty one.
    std::array<std::string_view, 3> globs;
    std::string_view emulatorInFull; // what the editor supports, as the manual says it
};

// clang-format off
inline constexpr std::array<KindFiles, KindLayouts.size()> KindFilesTable{{
    {SaveStateKind::NESten, "application/x-nesten-save-state", "NESten save state",
     {"*.ss[0-9]"}, "NESten"},
    {SaveStateKind::NESticle, "application/x-nesticle-save-state", "NESticle save state",
     {"*.st[0-9]"}, "NESticle"},
    {SaveStateKind::Rocknes, "application/x-rocknes-save-state", "Rocknes save state",
     {"*.rs[0-9]"}, "Rocknes"},
    {SaveStateKind::Fceux, "application/x-fceux-save-state", "FCEUX save state",
     {"*.fc[0-9]", "*.fcs"}, "FCEUX"},
    {SaveStateKind::Mednafen, "application/x-mednafen-save-state", "Mednafen save state",
     {"*.mc[0-9]", "*.mca"}, "Mednafen"},
    {SaveStateKind::RetroArch, "application/x-retroarch-save-state", "RetroArch save state",
     {"*.state", "*.state[1-9]", "*.state.auto"}, "RetroArch or EmulatorJS with the Nestopia or FCEUmm core"},
    {SaveStateKind::Nestopia, "application/x-nestopia-save-state", "Nestopia save state",
     {"*.nst"}, "Nestopia"},
}};
// clang-format on

// A kind added to KindLayouts without its row here fails the build, not the desktop.
constexpr bool KindFilesFollowTheKinds() {
    for (std::size_t i = 0; i < KindLayouts.size(); ++i) {
        if (KindFilesTable[i].kind != KindLayouts[i].kind || KindFilesTable[i].mimeType.empty() ||
            KindFilesTable[i].globs[0].empty()) {
            return false;
        }
    }
    return true;
}
static_assert(KindFilesFollowTheKinds(), "every kind has its row of KindFilesTable, in its order");

constexpr const KindFiles& FilesOf(SaveStateKind kind) {
    return KindFilesTable[static_cast<std::size_t>(kind) - 1];
}

// The systems a player runs the emulators on, as the page names them.
enum class System { Linux, Windows, MacOS, Android };
inline constexpr std::array<std::pair<System, std::string_view>, 4> Systems{{
    {System::Linux, "Linux"},
    {System::Windows, "Windows"},
    {System::MacOS, "macOS"},
    {System::Android, "Android"},
}};

// The emulators a player knows the kinds by, a row each in the order of the kinds (one kind may
// be written by several), and where the player finds their states. The README's table, the
// manuals and the page list them from here.
struct EmulatorOfKind {
    SaveStateKind kind;
    std::string_view name;
    // Where it keeps its states on Linux unless told otherwise; none where it has no such
    // folder, and then otherwise says where they are on every system.
    std::string_view folder;
    std::string_view otherwise; // where else, or instead, its states are found
    // Where it keeps them on the other systems, in the order of Systems after Linux; none where
    // the emulator has no version for that system.
    std::array<std::string_view, 3> elsewhere{};
};

inline constexpr std::array<std::string_view, 3> RetroArchElsewhere{
    "the states folder in RetroArch's own folder",
    "~/Library/Application Support/RetroArch/states/",
    "RetroArch/states/ in the device's own storage"};

// clang-format off
inline constexpr std::array EmulatorsTable{
    EmulatorOfKind{SaveStateKind::NESten, "NESten", {}, "where NESten was set to keep them"},
    EmulatorOfKind{SaveStateKind::NESticle, "NESticle", {}, "where NESticle was set to keep them"},
    EmulatorOfKind{SaveStateKind::Rocknes, "Rocknes", {}, "where Rocknes was set to keep them"},
    EmulatorOfKind{SaveStateKind::Fceux, "FCEUX", "~/.fceux/fcs/", {},
                   {"the fcs folder in FCEUX's own folder", "~/.fceux/fcs/", {}}},
    EmulatorOfKind{SaveStateKind::Mednafen, "Mednafen", "~/.mednafen/mcs/", {},
                   {"the mcs folder in Mednafen's own folder", "~/.mednafen/mcs/", {}}},
    EmulatorOfKind{SaveStateKind::RetroArch, "RetroArch with the Nestopia core",
                   "~/.config/retroarch/states/", {}, RetroArchElsewhere},
    EmulatorOfKind{SaveStateKind::RetroArch, "RetroArch with the FCEUmm core",
                   "~/.config/retroarch/states/",
                   "or beside the game files on set-ups that keep them there", RetroArchElsewhere},
    EmulatorOfKind{SaveStateKind::RetroArch, "EmulatorJS with the Nestopia or FCEUmm core", {},
                   "the file its \"Save State\" button downloads"},
    EmulatorOfKind{SaveStateKind::Nestopia, "Nestopia", "~/.local/share/nestopia/state/", {},
                   {"the state folder in Nestopia's own folder", {}, {}}},
};
// clang-format on

// Every kind has an emulator, and the rows keep the kinds' order.
constexpr bool EveryKindHasItsEmulators() {
    std::size_t row = 0;
    for (const KindLayout& layout : KindLayouts) {
        if (row == EmulatorsTable.size() || EmulatorsTable[row].kind != layout.kind) {
            return false;
        }
        while (row < EmulatorsTable.size() && EmulatorsTable[row].kind == layout.kind) {
            const EmulatorOfKind& emulator = EmulatorsTable[row];
            const bool elsewhere = emulator.elsewhere[0].size() + emulator.elsewhere[1].size() +
                                       emulator.elsewhere[2].size() !=
                                   0;
            if (emulator.name.empty() || (emulator.folder.empty() && emulator.otherwise.empty()) ||
                (emulator.folder.empty() && elsewhere)) {
                return false;
            }
            ++row;
        }
    }
    return row == EmulatorsTable.size();
}
static_assert(EveryKindHasItsEmulators(),
              "each kind has its emulators in EmulatorsTable, in order, and only an emulator with "
              "a folder on Linux has folders on other systems");

constexpr bool SystemsInTheirOrder() {
    for (std::size_t at = 0; at < Systems.size(); ++at) {
        if (static_cast<std::size_t>(Systems[at].first) != at) {
            return false;
        }
    }
    return true;
}
static_assert(SystemsInTheirOrder(), "Systems lists the systems in the order of System");

// Where a player finds the emulator's states, in words: "~/.fceux/fcs/".
std::string WhereFound(const EmulatorOfKind& emulator);
// The same on a system; none where the emulator has no version for it.
std::optional<std::string> WhereFoundOn(const EmulatorOfKind& emulator, System system);

// The folder the kind's first emulator with one keeps its states in on a system; none for the
// kinds whose emulators keep them wherever they were set to, or where that emulator has no
// version for the system.
std::string_view FolderOfOn(SaveStateKind kind, System system);

// Every glob of a kind, a range of digits standing for one glob a digit: "*.ss[0-9]" is "*.ss0"
// to "*.ss9". A range that is none ("[9-0]", "[0-") is a fault of the table (std::logic_error).
std::vector<std::string> ExpandedGlobs(const KindFiles& files);
