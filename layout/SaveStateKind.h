#pragma once

#include "savestate/FceuxState.h"
#include "savestate/FileImage.h"
#include "savestate/MednafenState.h"
#include "savestate/NestopiaState.h"
#include "savestate/RetroArchState.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The emulator whose save state is open. Its value is the 1-based index of the open dialog's
// filter. In the window the kind is the user's choice; vazode and the page take it from the
// file's name, and only among several kinds whose patterns the name matches from a state's first
// bytes (KindChoice); the kinds of 2001 are never told from what a file holds.
enum class SaveStateKind : int {
    NESten = 1,
    NESticle = 2,
    Rocknes = 3,
    Fceux = 4,
    Mednafen = 5,
    RetroArch = 6,
    Nestopia = 7,
};

// How a change reaches a kind's file: the kinds of 2001 hold the game's data at fixed places of
// the file, changed in place byte by byte; today's emulators hold an image of the cartridge RAM
// inside a state of their own, rebuilt whole and put in the file's place. Read only where a
// file's reads and writes are chosen (layout/KindOnFile.cpp) and by the documents made from the
// table.
enum class WriteStrategy { ChangedInPlace, RebuiltWhole };

struct KindLayout;

// Takes a state apart with its kind's codec; the state rebuilds itself. A codec refuses what is
// no state of the kind in the kind's words.
using ParseState = std::unique_ptr<RamContainer> (*)(const Bytes& file, const std::string& fileName,
                                                     const KindLayout& layout);

template <typename State>
std::unique_ptr<RamContainer> ParseAs(const Bytes& file, const std::string& fileName,
                                      const KindLayout&) {
    return std::make_unique<State>(State::Parse(file, fileName));
}

// The codec of the kinds of 2001: the file is its own image, taken as the kind's where it holds
// no compressed stream and begins with the kind's signature, where it has one (FieldAccess.cpp).
std::unique_ptr<RamContainer> ParseImage(const Bytes& file, const std::string& fileName,
                                         const KindLayout& layout);

// The cartridge RAM ($6000-$7FFF) as the game lays it out. A NESticle file begins with it, so a
// field's place in the RAM is its NESticle offset; a container kind's offsets count in its image.
inline constexpr int RamPartyBase = 27;
inline constexpr int RamCharacterBase = 256;
inline constexpr int RamEquipmentBase = 512;

// Everything of one kind: how the user names and finds its files, how they begin, how they are
// read and written, and where they keep the game's data. The character and equipment blocks have
// the same arrangement in every kind; the party fields are at another distance in Rocknes files,
// so each kind names its own party base instead of deriving it. Adding a kind is a row here and
// one of KindFilesTable (layout/KindFiles.h), its codec, and its test data.
struct KindLayout {
    SaveStateKind kind; // its value is the row's place in the table, counted from 1
    std::string_view emulator;
    std::string_view name; // for the command line: lower case, unique
    std::string_view filterName;
    std::string_view pattern;
    WriteStrategy write;
    ParseState parse; // the kind's codec
    // How every file of the kind begins (one of them); none for the kinds without a signature.
    std::array<std::string_view, 2> signatures;
    int partyBase;     // offset of Capacity; the other party fields follow at fixed distances
    int characterBase; // character 1's character block
    int equipmentBase; // character 1's equipment block
    // How a file of the kind may also begin that is no signature of its own (another kind's, or
    // none a file manager should claim): RetroArch keeps a bare core state as it is.
    std::array<std::string_view, 2> alsoBegins{};
};

// clang-format off
inline constexpr auto KindLayouts = std::to_array<KindLayout>({
    {SaveStateKind::NESten, "NESten", "nesten", "NESten Save State (*.ss*)", "*.ss*",
     WriteStrategy::ChangedInPlace, ParseImage, {"SNSS"}, 14713, 14942, 15198},
    {SaveStateKind::NESticle, "NESticle", "nesticle", "NESticle Save State (*.st*)", "*.st*",
     WriteStrategy::ChangedInPlace, ParseImage, {},
     RamPartyBase, RamCharacterBase, RamEquipmentBase},
    {SaveStateKind::Rocknes, "Rocknes", "rocknes", "Rocknes Save State (*.rs*)", "*.rs*",
     WriteStrategy::ChangedInPlace, ParseImage, {}, 2162, 2327, 2583},
    {SaveStateKind::Fceux, "FCEUX", "fceux", "FCEUX Save State (*.fc*)", "*.fc*",
     WriteStrategy::RebuiltWhole, ParseAs<FceuxState>, {"FCSX"},
     RamPartyBase, RamCharacterBase, RamEquipmentBase},
    {SaveStateKind::Mednafen, "Mednafen", "mednafen", "Mednafen Save State (*.mc*)", "*.mc*",
     WriteStrategy::RebuiltWhole, ParseAs<MednafenState>, {"MDFNSVST"},
     RamPartyBase, RamCharacterBase, RamEquipmentBase},
    {SaveStateKind::RetroArch, "RetroArch", "retroarch", "RetroArch Save State (*.state*)",
     "*.state*", WriteStrategy::RebuiltWhole, ParseAs<RetroArchState>, {"RASTATE", "#RZIPv\x01#"},
     RamPartyBase, RamCharacterBase, RamEquipmentBase, {"NST\x1a", "FCS\xff"}},
    {SaveStateKind::Nestopia, "Nestopia", "nestopia", "Nestopia Save State (*.nst)", "*.nst",
     WriteStrategy::RebuiltWhole, ParseAs<NestopiaState>, {"NST\x1a"},
     RamPartyBase, RamCharacterBase, RamEquipmentBase},
});
// clang-format on

// The save states of emulators the editor has no kind for, by how every one of them begins. The
// kinds of 2001 have no signature or a weak one, so such a state would be read as one of theirs
// where its name matches (a MAME state "NAME.sta" is NESticle's "*.st*") and a save would write
// into it; under every kind it is refused, naming its emulator. None begins as a kind's states.
struct ForeignSignature {
    std::string_view emulator;
    std::string_view signature;
};

// clang-format off
inline constexpr auto ForeignSignatures = std::to_array<ForeignSignature>({
    {"MAME", "MAMESAVE"},
    {"Mesen 2", "MSS"},
    {"ares", "BST1"},
    // A bare QuickNES state is one block, "NESS" of the size no block has.
    {"RetroArch's QuickNES core", "NESS\xff\xff\xff\xff"},
    {"RetroArch's Mesen core", "MST"},
});
// clang-format on

// How the journal of a save of the editor's begins (layout/Journal.h): it lies beside a state,
// under a name its kind's pattern may match, and is never to be read as a state.
inline constexpr std::string_view JournalSignature = "VZJOURNAL";

inline constexpr int BlockSize = 64;
inline constexpr int CharacterCount = 4;

const KindLayout& LayoutOf(SaveStateKind kind);

// Every kind of the table, in its order.
std::vector<SaveStateKind> EveryKind();

// Whether a file's first bytes are one of the kind's signatures.
bool BeginsWithSignature(std::span<const std::uint8_t> start, const KindLayout& layout);
// Whether they are one of its signatures or another opening its codec reads.
bool BeginsAsItsStates(std::span<const std::uint8_t> start, const KindLayout& layout);
// The emulator of ForeignSignatures whose states a file's first bytes begin as, if any.
std::optional<std::string_view> ForeignEmulatorOf(std::span<const std::uint8_t> start);
