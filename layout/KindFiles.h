#pragma once

#include "layout/SaveStateKind.h"

#include <array>
#include <string>
#include <string_view>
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
    // Where the emulator keeps its states unless told otherwise; none for the old Windows
    // emulators, which keep theirs wherever they were set to.
    std::string_view keptIn = {};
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
     {"*.fc[0-9]", "*.fcs"}, "FCEUX", "~/.fceux/fcs/"},
    {SaveStateKind::Mednafen, "application/x-mednafen-save-state", "Mednafen save state",
     {"*.mc[0-9]", "*.mca"}, "Mednafen", "~/.mednafen/mcs/"},
    {SaveStateKind::RetroArch, "application/x-retroarch-save-state", "RetroArch save state",
     {"*.state", "*.state[1-9]", "*.state.auto"}, "RetroArch or EmulatorJS with the Nestopia or FCEUmm core",
     "~/.config/retroarch/states/"},
    {SaveStateKind::Nestopia, "application/x-nestopia-save-state", "Nestopia save state",
     {"*.nst"}, "Nestopia", "~/.config/retroarch/states/ (RetroArch's Nestopia core)"},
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

// Every glob of a kind, a range of digits standing for one glob a digit: "*.ss[0-9]" is "*.ss0"
// to "*.ss9". A range that is none ("[9-0]", "[0-") is a fault of the table (std::logic_error).
std::vector<std::string> ExpandedGlobs(const KindFiles& files);
