#pragma once

#include <array>
#include <optional>
#include <string_view>

// The emulator whose save state is open. Its value is the 1-based index of the open dialog's
// filter; the kind is the user's choice and is never detected from the file.
enum class SaveStateKind : int { NESten = 1, NESticle = 2, Rocknes = 3 };

// Where one kind keeps the game's data. The character and equipment blocks have the same
// arrangement in every kind; the party fields are at another distance in Rocknes files, so each
// kind names its own party base instead of deriving it.
struct KindLayout {
    SaveStateKind kind;
    std::string_view emulator;
    std::string_view filterName;
    std::string_view pattern;
    int partyBase;     // offset of Capacity; the other party fields follow at fixed distances
    int characterBase; // character 1's character block
    int equipmentBase; // character 1's equipment block
};

inline constexpr std::array<KindLayout, 3> KindLayouts{{
    {SaveStateKind::NESten, "NESten", "NESten Save State (*.ss*)", "*.ss*", 14713, 14942, 15198},
    {SaveStateKind::NESticle, "NESticle", "NESticle Save State (*.st*)", "*.st*", 27, 256, 512},
    {SaveStateKind::Rocknes, "Rocknes", "Rocknes Save State (*.rs*)", "*.rs*", 2162, 2327, 2583},
}};

inline constexpr int BlockSize = 64;
inline constexpr int CharacterCount = 4;

const KindLayout& LayoutOf(SaveStateKind kind);

// The kind for a filter index of the open dialog; none for any index but 1 to 3.
std::optional<SaveStateKind> KindFromFilterIndex(int filterIndex);
