// FCEUX and Mednafen states as the real emulators saved them (tests/data, made of the project's own
// ROM), and what becomes of damaged ones.

#include "fixtures/SameBytes.h"
#include "fixtures/SaveStateBuilder.h"
#include "savestate/FceuxState.h"
#include "savestate/Functions.h"
#include "savestate/MednafenState.h"
#include "savestate/RetroArchState.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <ostream>
#include <string_view>
#include <zlib.h>

using namespace fixtures;

namespace {

Bytes DataFile(const char* name) {
    return ReadFileBytes(std::string(VELMORA_TEST_DATA_DIR) + "/" + name);
}

const Bytes& LuaState() {
    static const Bytes state = DataFile("fceux-lua.fc0");
    return state;
}

const Bytes& SlotState() {
    static const Bytes state = DataFile("fceux-slot.fc2");
    return state;
}

void PutU32(Bytes& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

Bytes Compressed(const Bytes& body) {
    uLongf length = compressBound(static_cast<uLong>(body.size()));
    Bytes packed(length);
    compress2(packed.data(), &length, body.data(), static_cast<uLong>(body.size()), 9);
    packed.resize(length);
    return packed;
}

// A state whose body is packed, declaring size bytes.
Bytes StateOfBody(const Bytes& packed, std::uint32_t size) {
    Bytes file(16 + packed.size());
    const char* signature = "FCSX";
    std::copy(signature, signature + 4, file.begin());
    PutU32(file, 4, size);
    PutU32(file, 8, 20605);
    PutU32(file, 12, static_cast<std::uint32_t>(packed.size()));
    std::copy(packed.begin(), packed.end(), file.begin() + 16);
    return file;
}

std::size_t RamInFile(const Bytes& raw) {
    return 16 + FceuxState::Parse(raw, "state").ramOffset();
}

} // namespace

TEST(FceuxState, ReadsTheCartridgeRamOfStatesTheEmulatorSaved) {
    for (const Bytes* file : {&LuaState(), &SlotState()}) {
        const FceuxState state = FceuxState::Parse(*file, "state");
        ASSERT_EQ(state.ram().size(), 8192u);
        for (std::size_t i = 0; i < state.ram().size(); ++i) {
            ASSERT_EQ(state.ram()[i], SaveStateImage::BackgroundByte(i)) << "RAM offset " << i;
        }
    }
    EXPECT_FALSE(FceuxState::Parse(LuaState(), "state").compressed());
    EXPECT_TRUE(FceuxState::Parse(SlotState(), "state").compressed());
}

// Nothing changed, nothing differs: a raw state comes back byte for byte, a compressed one with
// the same body and a compressed length that matches its new stream.
TEST(FceuxState, RebuildsAStateInItsOwnForm) {
    EXPECT_TRUE(SameBytes(LuaState(), FceuxState::Parse(LuaState(), "state").Rebuild()));
    const FceuxState slot = FceuxState::Parse(SlotState(), "state");
    const Bytes rebuilt = slot.Rebuild();
    const FceuxState again = FceuxState::Parse(rebuilt, "state");
    EXPECT_TRUE(again.compressed());
    EXPECT_TRUE(SameBytes(slot.body(), again.body()));
    EXPECT_TRUE(SameBytes(Bytes(SlotState().begin(), SlotState().begin() + 12),
                          Bytes(rebuilt.begin(), rebuilt.begin() + 12)))
        << "signature, size and version kept";

    FceuxState edited = FceuxState::Parse(SlotState(), "state");
    edited.ram()[0x123] = 0x99;
    const FceuxState reread = FceuxState::Parse(edited.Rebuild(), "state");
    Bytes expected = slot.body();
    expected[slot.ramOffset() + 0x123] = 0x99;
    EXPECT_TRUE(SameBytes(expected, reread.body())) << "the one byte and nothing else";
}

namespace {

struct DamageCase {
    const char* name;
    std::function<Bytes()> make;
    const char* message;
};

const DamageCase Damages[] = {
    {"another_signature", [] { return SaveStateImage(SaveStateKind::NESticle).bytes(); },
     "f.fc0 is not an FCEUX save state: it does not begin with FCSX"},
    {"header_cut_short", [] { return Bytes(LuaState().begin(), LuaState().begin() + 10); },
     "f.fc0 is a damaged FCEUX save state: it ends inside its header"},
    {"raw_body_cut_short", [] { return Bytes(LuaState().begin(), LuaState().begin() + 40000); },
     "its state holds 39984 bytes, not the 79368 it declares"},
    {"wrong_compressed_length",
     [] {
         Bytes file = SlotState();
         PutU32(file, 12, static_cast<std::uint32_t>(file.size() - 16 - 1));
         return file;
     },
     "its compressed length (1082 bytes) disagrees with the file (1083 bytes after the header)"},
    {"compressed_body_cut_short",
     [] {
         Bytes file(SlotState().begin(), SlotState().end() - 40);
         PutU32(file, 12, static_cast<std::uint32_t>(file.size() - 16));
         return file;
     },
     "its state does not inflate"},
    {"body_that_does_not_inflate",
     [] {
         Bytes file = SlotState();
         for (std::size_t i = 30; i < 60; ++i) {
             file[i] ^= 0x5A;
         }
         return file;
     },
     "its state does not inflate"},
    {"no_cartridge_ram",
     [] {
         Bytes file = LuaState();
         file[RamInFile(file) - 8 + 3] = 'X'; // WRAM becomes WRAX
         return file;
     },
     "f.fc0 holds no cartridge RAM"},
    {"cartridge_ram_of_the_wrong_size",
     [] {
         Bytes file = LuaState();
         PutU32(file, RamInFile(file) - 4, 4096);
         return file;
     },
     "its cartridge RAM holds 4096 bytes, not 8192"},
    {"section_running_past_the_end",
     [] {
         Bytes file = LuaState();
         PutU32(file, 17, 0x7FFFFFFF);
         return file;
     },
     "a section runs past the end of its state"},
    {"declared_larger_than_any_state",
     [] { return StateOfBody(Compressed(Bytes(100, 0)), (16u << 20) + 1); },
     "its state would be 16777217 bytes, more than the 16 MiB any state takes"},
    {"zip_bomb", [] { return StateOfBody(Compressed(Bytes(16u << 20, 0)), 79368); },
     "its state inflates to more than the 79368 bytes it declares"},
};

} // namespace

// --- replacing a whole file --------------------------------------------------------------------

TEST(ReplaceWholeFile, PutsTheNewBytesInPlaceWithThePermissionsAndLeavesNoTemporaryFile) {
    TempDir dir;
    const std::string path = dir.file("state.fc0");
    const Bytes before(100, 1);
    const Bytes after(60, 2);
    WriteFileBytes(path, before);
    std::filesystem::permissions(path, std::filesystem::perms::owner_read |
                                           std::filesystem::perms::owner_write |
                                           std::filesystem::perms::group_read);
    ReplaceWholeFile(path, before, after);
    EXPECT_TRUE(SameBytes(after, ReadFileBytes(path)));
    EXPECT_EQ(std::filesystem::status(path).permissions(), std::filesystem::perms::owner_read |
                                                               std::filesystem::perms::owner_write |
                                                               std::filesystem::perms::group_read);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                            std::filesystem::directory_iterator()),
              1);
}

// The emulator saved over the file since it was read: the newer state stays, whole.
TEST(ReplaceWholeFile, RefusesAFileThatChangedSinceItWasRead) {
    TempDir dir;
    const std::string path = dir.file("state.fc0");
    const Bytes loaded(100, 1);
    Bytes newer = loaded;
    newer[50] = 7;
    WriteFileBytes(path, newer);
    try {
        ReplaceWholeFile(path, loaded, Bytes(100, 2));
        FAIL() << "replaced";
    } catch (const EFileChangedError& failure) {
        EXPECT_EQ(std::string(failure.what()),
                  "The file " + path + " changed since it was loaded; load it again");
    }
    EXPECT_TRUE(SameBytes(newer, ReadFileBytes(path)));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                            std::filesystem::directory_iterator()),
              1)
        << "no temporary file left";
}

// --- Mednafen states ---------------------------------------------------------------------------

namespace {

const Bytes& MednafenAutosave() {
    static const Bytes state = DataFile("mednafen-auto.mca");
    return state;
}

const Bytes& MednafenPlain() {
    static const Bytes state = DataFile("mednafen-raw.mc0");
    return state;
}

Bytes Gzipped(const Bytes& bytes) {
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY);
    Bytes packed(deflateBound(&z, static_cast<uLong>(bytes.size())) + 32);
    z.next_in = const_cast<Bytef*>(bytes.data());
    z.avail_in = static_cast<uInt>(bytes.size());
    z.next_out = packed.data();
    z.avail_out = static_cast<uInt>(packed.size());
    deflate(&z, Z_FINISH);
    packed.resize(z.total_out);
    deflateEnd(&z);
    return packed;
}

std::size_t MednafenRam() {
    return MednafenState::Parse(MednafenPlain(), "state").ramOffset();
}

const DamageCase MednafenDamages[] = {
    {"another_signature", [] { return LuaState(); },
     "f.mc0 is not a Mednafen save state: it does not begin with MDFNSVST"},
    {"header_cut_short",
     [] { return Bytes(MednafenPlain().begin(), MednafenPlain().begin() + 20); },
     "it ends inside its header"},
    {"cut_short", [] { return Bytes(MednafenPlain().begin(), MednafenPlain().end() - 100); },
     "it holds 14301 bytes, not the 14401 it declares"},
    {"big_endian_values",
     [] {
         Bytes file = MednafenPlain();
         file[23] |= 0x80;
         return file;
     },
     "f.mc0 holds its values big-endian, which this editor does not read"},
    {"preview_past_the_end",
     [] {
         Bytes file = MednafenPlain();
         PutU32(file, 24, 4096);
         PutU32(file, 28, 4096);
         return file;
     },
     "its preview runs past its end"},
    {"no_cartridge_ram",
     [] {
         Bytes file = MednafenPlain();
         file[MednafenRam() - 5] = 'X'; // WRAM becomes XRAM
         return file;
     },
     "f.mc0 holds no cartridge RAM"},
    {"cartridge_ram_of_the_wrong_size",
     [] {
         Bytes file = MednafenPlain();
         PutU32(file, MednafenRam() - 4, 100);
         return file;
     },
     "its cartridge RAM holds 100 bytes, not 8192"},
    {"gzip_that_does_not_inflate",
     [] { return Bytes(MednafenAutosave().begin(), MednafenAutosave().end() - 200); },
     "f.mc0 is a damaged Mednafen save state: it does not inflate"},
    {"zip_bomb", [] { return Gzipped(Bytes((16u << 20) + 1, 0)); },
     "it inflates to more than the 16 MiB any state takes"},
};

} // namespace

TEST(MednafenState, ReadsTheCartridgeRamOfStatesTheEmulatorSavedAndRebuildsThemAlike) {
    const MednafenState autosave = MednafenState::Parse(MednafenAutosave(), "state");
    EXPECT_TRUE(autosave.compressed());
    for (std::size_t i = 0; i < autosave.ram().size(); ++i) {
        ASSERT_EQ(autosave.ram()[i], SaveStateImage::BackgroundByte(i)) << "RAM offset " << i;
    }
    EXPECT_FALSE(MednafenState::Parse(MednafenPlain(), "state").compressed());
    EXPECT_TRUE(SameBytes(MednafenPlain(), autosave.state()));

    EXPECT_TRUE(SameBytes(MednafenPlain(), MednafenState::Parse(MednafenPlain(), "s").Rebuild()))
        << "a plain state stays plain, byte for byte";
    MednafenState edited = MednafenState::Parse(MednafenAutosave(), "state");
    edited.ram()[0x200] = 0x42;
    const Bytes rebuilt = edited.Rebuild();
    ASSERT_GE(rebuilt.size(), 2u);
    EXPECT_EQ(rebuilt[0], 0x1F) << "gzip stays gzip";
    Bytes expected = MednafenPlain();
    expected[MednafenRam() + 0x200] = 0x42;
    EXPECT_TRUE(SameBytes(expected, MednafenState::Parse(rebuilt, "state").state()));
}

// --- RetroArch states of its Nestopia core, and Nestopia states ---------------------------------

namespace {

const Bytes& RetroArchPlain() {
    static const Bytes state = DataFile("retroarch-plain.state");
    return state;
}

const Bytes& RetroArchRzip() {
    static const Bytes state = DataFile("retroarch-rzip.state");
    return state;
}

const Bytes& NestopiaBlockFile() {
    static const Bytes state = DataFile("nestopia-from-retroarch.nst");
    return state;
}

std::size_t Find(const Bytes& bytes, std::string_view text) {
    const auto found =
        std::search(bytes.begin(), bytes.end(), text.begin(), text.end(),
                    [](std::uint8_t a, char b) { return a == static_cast<std::uint8_t>(b); });
    return static_cast<std::size_t>(found - bytes.begin());
}

// The Nestopia block with its cartridge RAM stored by zlib (method 1), every length mended.
Bytes WithCompressedRam(const Bytes& block) {
    const std::size_t wrm = Find(block, std::string_view("WRM\0", 4));
    const Bytes ram(block.begin() + static_cast<std::ptrdiff_t>(wrm + 9),
                    block.begin() + static_cast<std::ptrdiff_t>(wrm + 9 + 8192));
    const Bytes packed = Compressed(ram);
    Bytes result(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(wrm + 8));
    result.push_back(1);
    result.insert(result.end(), packed.begin(), packed.end());
    result.insert(result.end(), block.begin() + static_cast<std::ptrdiff_t>(wrm + 9 + 8192),
                  block.end());
    const auto shrink = static_cast<std::uint32_t>(8192 - packed.size());
    for (const std::string_view chunk : {std::string_view("WRM\0", 4), std::string_view("MPR\0", 4),
                                         std::string_view("IMG\0", 4)}) {
        const std::size_t at = Find(result, chunk) + 4;
        PutU32(result, at, U32At(result, at) - shrink);
    }
    PutU32(result, 4, U32At(result, 4) - shrink);
    return result;
}

const DamageCase RetroArchDamages[] = {
    {"another_signature", [] { return MednafenPlain(); },
     "f.state is not a RetroArch save state: it does not begin with RASTATE"},
    {"a_core_this_editor_does_not_read",
     [] {
         Bytes file = RetroArchPlain();
         file[16] = 'X'; // the MEM block no longer begins with NST
         return file;
     },
     "f.state holds a state of a core this editor does not read"},
    {"a_block_past_the_end",
     [] {
         Bytes file = RetroArchPlain();
         PutU32(file, 12, 0x7FFFFFFF);
         return file;
     },
     "a block runs past its end"},
    {"a_chunk_that_does_not_inflate",
     [] { return Bytes(RetroArchRzip().begin(), RetroArchRzip().end() - 100); },
     "a compressed chunk runs past its end"},
    {"wrapper_declaring_too_much",
     [] {
         Bytes file = RetroArchRzip();
         PutU32(file, 12, 20000);
         return file;
     },
     "it inflates to 13328 bytes, not the 20000 it declares"},
    {"nestopia_ram_of_the_wrong_size",
     [] {
         Bytes file = RetroArchPlain();
         const std::size_t wrm = Find(file, std::string_view("WRM\0", 4));
         PutU32(file, wrm + 4, 4097);
         return file;
     },
     "its cartridge RAM holds 4096 bytes, not 8192"},
};

} // namespace

TEST(RetroArchState, ReadsTheCoresCartridgeRamWrappedOrNotAndRebuildsItAlike) {
    for (const Bytes* file : {&RetroArchPlain(), &RetroArchRzip()}) {
        const RetroArchState state = RetroArchState::Parse(*file, "state");
        for (std::size_t i = 0; i < state.ram().size(); ++i) {
            ASSERT_EQ(state.ram()[i], SaveStateImage::BackgroundByte(i)) << "RAM offset " << i;
        }
    }
    EXPECT_FALSE(RetroArchState::Parse(RetroArchPlain(), "state").wrapped());
    EXPECT_TRUE(RetroArchState::Parse(RetroArchRzip(), "state").wrapped());
    EXPECT_TRUE(
        SameBytes(RetroArchPlain(), RetroArchState::Parse(RetroArchPlain(), "s").Rebuild()));

    RetroArchState edited = RetroArchState::Parse(RetroArchRzip(), "state");
    edited.ram()[0x100] = 0x77;
    const Bytes rebuilt = edited.Rebuild();
    const RetroArchState again = RetroArchState::Parse(rebuilt, "state");
    EXPECT_TRUE(again.wrapped()) << "wrapped stays wrapped";
    Bytes expected = RetroArchState::Parse(RetroArchRzip(), "state").state();
    expected[Find(expected, std::string_view("WRM\0", 4)) + 9 + 0x100] = 0x77;
    EXPECT_TRUE(SameBytes(expected, again.state())) << "the one byte and nothing else";
}

TEST(NestopiaState, ReadsAndRebuildsTheBlockStoredOrCompressed) {
    const NestopiaState stored = NestopiaState::Parse(NestopiaBlockFile(), "state.nst");
    EXPECT_EQ(stored.ram()[0x100], SaveStateImage::BackgroundByte(0x100));
    EXPECT_TRUE(SameBytes(NestopiaBlockFile(), stored.Rebuild()));

    const Bytes zlib = WithCompressedRam(NestopiaBlockFile());
    NestopiaState compressed = NestopiaState::Parse(zlib, "state.nst");
    for (std::size_t i = 0; i < compressed.ram().size(); ++i) {
        ASSERT_EQ(compressed.ram()[i], SaveStateImage::BackgroundByte(i)) << "RAM offset " << i;
    }
    compressed.ram()[5] = 0xEE;
    const Bytes rebuilt = compressed.Rebuild();
    EXPECT_EQ(rebuilt[Find(rebuilt, std::string_view("WRM\0", 4)) + 8], 1) << "zlib stays zlib";
    const NestopiaState again = NestopiaState::Parse(rebuilt, "state.nst");
    EXPECT_EQ(again.ram()[5], 0xEE);
    EXPECT_EQ(again.ram()[6], SaveStateImage::BackgroundByte(6));
}

// --- damage of every format --------------------------------------------------------------------

namespace {

// A damaged state of one format, and the parser of that format.
struct DamagedCase {
    std::string name;
    std::string fileName;
    DamageCase damage;
    std::function<void(const Bytes&, const std::string&)> parse;
};

void PrintTo(const DamagedCase& c, std::ostream* out) {
    *out << c.name;
}

std::vector<DamagedCase> AllDamages() {
    std::vector<DamagedCase> cases;
    const auto add = [&cases](const char* format, const char* fileName, const auto& damages,
                              auto parse) {
        for (const DamageCase& damage : damages) {
            cases.push_back({std::string(format) + "_" + damage.name, fileName, damage,
                             [parse](const Bytes& b, const std::string& f) { parse(b, f); }});
        }
    };
    add("fceux", "f.fc0", Damages,
        [](const Bytes& b, const std::string& f) { FceuxState::Parse(b, f); });
    add("mednafen", "f.mc0", MednafenDamages,
        [](const Bytes& b, const std::string& f) { MednafenState::Parse(b, f); });
    add("retroarch", "f.state", RetroArchDamages,
        [](const Bytes& b, const std::string& f) { RetroArchState::Parse(b, f); });
    return cases;
}

class DamagedState : public ::testing::TestWithParam<DamagedCase> {};

} // namespace

TEST_P(DamagedState, IsRefusedWithWhatIsWrong) {
    try {
        GetParam().parse(GetParam().damage.make(), GetParam().fileName);
        FAIL() << "accepted";
    } catch (const EFormatError& failure) {
        EXPECT_NE(std::string(failure.what()).find(GetParam().damage.message), std::string::npos)
            << failure.what();
    }
}

INSTANTIATE_TEST_SUITE_P(ContainerStates, DamagedState, ::testing::ValuesIn(AllDamages()),
                         [](const auto& info) { return info.param.name; });
