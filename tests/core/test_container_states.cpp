// FCEUX, Mednafen, RetroArch and Nestopia states as the real emulators saved them (tests/data, made
// of the project's own ROM), and what becomes of damaged ones.

#include "fixtures/OtherProgram.h"
#include "fixtures/SameBytes.h"
#include "fixtures/SaveStateBuilder.h"
#include "savestate/FceuxState.h"
#include "savestate/Functions.h"
#include "savestate/MednafenState.h"
#include "savestate/NestopiaState.h"
#include "savestate/RetroArchState.h"
#include "savestate/WholeFile.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <memory>
#include <ostream>
#include <string_view>
#include <sys/resource.h>
#include <unistd.h>
#include <zlib.h>

using namespace fixtures;

namespace {

// Takes a fresh copy from disk at every call. The functions below that need a file often hold the
// result in a function-local static, so it is read once, on first use, and the references handed
// out stay valid.
Bytes DataFile(const char* name) {
    return ReadFileBytes(std::string(VELMORA_TEST_DATA_DIR) + "/" + name);
}

// The raw form of the FCEUX state: its body lies uncompressed after a 16-byte header, so cases can
// patch a field of the body in place.
const Bytes& LuaState() {
    static const Bytes state = DataFile("fceux-lua.fc0");
    return state;
}

// The compressed form: the body is a zlib stream, so an offset into the state means something only
// after Parse has inflated it.
const Bytes& SlotState() {
    static const Bytes state = DataFile("fceux-slot.fc2");
    return state;
}

// Packs at level 9 into a buffer of compressBound's worst case, which leaves room for bytes that
// do not compress at all.
Bytes Compressed(const Bytes& body) {
    uLongf length = compressBound(static_cast<uLong>(body.size()));
    Bytes packed(length);
    // length goes in as the buffer's capacity and comes back as the stream's real size, which is
    // why the resize follows.
    compress2(packed.data(), &length, body.data(), static_cast<uLong>(body.size()), 9);
    packed.resize(length);
    return packed;
}

// A state whose body is packed, declaring size bytes.
Bytes StateOfBody(const Bytes& packed, std::uint32_t size) {
    // The header is 16 bytes: signature at 0, size of the inflated body at 4, version at 8, size
    // of the packed body at 12.
    Bytes file(16 + packed.size());
    const char* signature = "FCSX";
    std::copy(signature, signature + 4, file.begin());
    // The caller's size is written without a look at the body, so a case can declare 200 bytes
    // around a stream of 100.
    PutU32At(file, 4, size);
    PutU32At(file, 8, 20605);
    // The packed length is taken from the bytes given and so agrees with the file, which keeps
    // that check from hiding the damage a case is after.
    PutU32At(file, 12, static_cast<std::uint32_t>(packed.size()));
    std::copy(packed.begin(), packed.end(), file.begin() + 16);
    return file;
}

std::size_t RamInFile(const Bytes& raw) {
    // ramOffset counts from the start of the body, so the header's 16 bytes are added to get a
    // position in the file. This holds for a raw state; in a compressed one the RAM has no
    // position in the file.
    return 16 + FceuxState::Parse(raw, "state").ramOffset();
}

std::size_t Find(const Bytes& bytes, std::string_view text) {
    // Gives the first match, or bytes.size() when there is none, so callers must look for text
    // they know is there. A text with a zero byte in it, such as a Nestopia chunk id, must come as
    // a string_view of explicit length, or it ends before the zero.
    const auto found =
        std::search(bytes.begin(), bytes.end(), text.begin(), text.end(),
                    [](std::uint8_t a, char b) { return a == static_cast<std::uint8_t>(b); });
    // The comparison casts the char to an unsigned byte because char may be signed, and a value
    // above 0x7F would then never equal the byte in the file.
    return static_cast<std::size_t>(found - bytes.begin());
}

// The file with piece put in at at, and each length field (all before at) grown to hold it.
Bytes Inserted(const Bytes& file, std::size_t at, const Bytes& piece,
               std::initializer_list<std::size_t> lengthFields) {
    Bytes result = file;
    result.insert(result.begin() + static_cast<std::ptrdiff_t>(at), piece.begin(), piece.end());
    // Lengths nest, so a piece put inside a section makes the section and the whole longer by the
    // same amount. The old offsets still hold after the insertion because the fields lie before
    // it.
    for (const std::size_t field : lengthFields) {
        PutU32At(result, field, U32At(result, field) + static_cast<std::uint32_t>(piece.size()));
    }
    return result;
}

// Half-open: from is included and to is not. It needs from <= to <= bytes.size(), and nothing here
// clamps either of them.
Bytes Slice(const Bytes& bytes, std::size_t from, std::size_t to) {
    return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                 bytes.begin() + static_cast<std::ptrdiff_t>(to));
}

// The raw state with more bytes after its body, its size grown to hold them.
Bytes WithBodyAfter(const Bytes& file, const Bytes& more) {
    return Inserted(file, file.size(), more, {4});
}

// The Lua state with its cartridge section, or its WRAM entry, in twice.
Bytes FceuxRamTwice(bool inTwoSections) {
    const Bytes& file = LuaState();
    // An entry is a four-letter name, a u32 length and the data, so it begins 8 bytes before the
    // RAM.
    const std::size_t entry = RamInFile(file) - 8;
    // The section header is 5 bytes, a type byte and a u32 length, which puts the length at
    // section + 1.
    const std::size_t section = entry - 5; // WRAM is the section's first entry
    if (!inTwoSections) {
        // The copy of 8 + 8192 = 8200 bytes goes right behind the original entry, inside the
        // section, so both the section's length and the size at 4 grow by 8200.
        return Inserted(file, entry + 8 + 8192, Slice(file, entry, entry + 8 + 8192),
                        {4, section + 1});
    }
    // Here the whole section is copied, header included, to the end of the file. It lies in no
    // other section, so the size at 4 is the one length to grow.
    return Inserted(file, file.size(), Slice(file, section, section + 5 + U32At(file, section + 1)),
                    {4});
}

} // namespace

TEST(FceuxState, ReadsTheCartridgeRamOfStatesTheEmulatorSaved) {
    // Walks the raw and the compressed file through the same checks; both were saved with the same
    // pattern in their cartridge RAM.
    for (const Bytes* file : {&LuaState(), &SlotState()}) {
        const FceuxState state = FceuxState::Parse(*file, "state");
        // Without this check an empty RAM would pass, since the loop below would have nothing to
        // compare.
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
    // A raw state has nothing to compress again, so the whole file can be compared, header and
    // all.
    EXPECT_TRUE(SameBytes(LuaState(), FceuxState::Parse(LuaState(), "state").Rebuild()));
    const FceuxState slot = FceuxState::Parse(SlotState(), "state");
    const Bytes rebuilt = slot.Rebuild();
    const FceuxState again = FceuxState::Parse(rebuilt, "state");
    EXPECT_TRUE(again.compressed());
    // The inflated bodies are compared, not the files: the same body may deflate to another stream
    // than the one the emulator wrote.
    EXPECT_TRUE(SameBytes(slot.body(), again.body()));
    // The comparison stops at 12 because the next field is the compressed length, which follows
    // the new stream and may differ.
    EXPECT_TRUE(SameBytes(Bytes(SlotState().begin(), SlotState().begin() + 12),
                          Bytes(rebuilt.begin(), rebuilt.begin() + 12)))
        << "signature, size and version kept";

    FceuxState edited = FceuxState::Parse(SlotState(), "state");
    // ram() gives access to the state's own bytes, so this write is what Rebuild then puts in the
    // file.
    edited.ram()[0x123] = 0x99;
    const FceuxState reread = FceuxState::Parse(edited.Rebuild(), "state");
    Bytes expected = slot.body();
    // body() starts after the header, so ramOffset is used here without the 16 that a position in
    // a raw file needs.
    expected[slot.ramOffset() + 0x123] = 0x99;
    EXPECT_TRUE(SameBytes(expected, reread.body())) << "the one byte and nothing else";
}

namespace {

// One way to damage a state and the complaint it must bring. make builds the bytes when the test
// runs, not when the table is initialised. name becomes part of a test name, so it may hold
// letters, digits and underscores and must be unique in its table.
struct DamageCase {
    const char* name;
    std::function<Bytes()> make;
    // Looked for anywhere in the exception's text, so an entry may give just the part that tells
    // its damage from others. Entries that begin with f.fc0 or the like also check that the file
    // is named.
    const char* message;
};

// Each entry aims at one check, with the other fields kept true where they would be refused first.
// raw_body_cut_short, for example, keeps 40000 bytes; less the 16 of the header, that leaves the
// 39984 in its message.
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
         // One less than the 1083 bytes that really follow the header, so the field says 1082
         // while the stream itself is whole.
         PutU32At(file, 12, static_cast<std::uint32_t>(file.size() - 16 - 1));
         return file;
     },
     "its compressed length (1082 bytes) disagrees with the file (1083 bytes after the header)"},
    {"compressed_body_cut_short",
     [] {
         Bytes file(SlotState().begin(), SlotState().end() - 40);
         // The compressed length is mended to fit the shortened file. Otherwise the disagreement
         // of lengths would be reported and the cut stream never inflated.
         PutU32At(file, 12, static_cast<std::uint32_t>(file.size() - 16));
         return file;
     },
     "its state does not inflate"},
    {"body_that_does_not_inflate",
     [] {
         Bytes file = SlotState();
         // The stream starts at 16 with a 2-byte zlib header, so bytes 30 to 59 lie in its deflate
         // data. XOR with a value other than zero changes all 30 of them, and no length is
         // touched.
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
         // The four bytes before the RAM are the entry's length. The data stays where it is, so
         // the wrong size has to be noticed before the remaining 4096 bytes are taken for further
         // entries.
         PutU32At(file, RamInFile(file) - 4, 4096);
         return file;
     },
     "its cartridge RAM holds 4096 bytes, not 8192"},
    {"section_running_past_the_end",
     [] {
         Bytes file = LuaState();
         // 17 is the first section's length: 16 bytes of header, then the section's type byte.
         PutU32At(file, 17, 0x7FFFFFFF);
         return file;
     },
     "a section runs past the end of its state"},
    {"declared_larger_than_any_state",
     [] { return StateOfBody(Compressed(Bytes(100, 0)), (16u << 20) + 1); },
     "its state would be 16777217 bytes, more than the 16 MiB any state takes"},
    {"zip_bomb", [] { return StateOfBody(Compressed(Bytes(16u << 20, 0)), 79368); },
     "its state inflates to more than the 79368 bytes it declares"},
    {"body_of_fewer_bytes", [] { return StateOfBody(Compressed(Bytes(100, 0)), 200); },
     "f.fc0 is a damaged FCEUX save state: its state inflates to 100 bytes, not the 200 it "
     "declares"},
    {"bytes_after_the_compressed_body",
     [] {
         Bytes packed = Compressed(Bytes(100, 0));
         // The three bytes are added before StateOfBody measures the packed body. The header then
         // agrees with the file and the stream inflates to its 100 bytes, but it ends three bytes
         // before the declared length does.
         packed.insert(packed.end(), {1, 2, 3});
         return StateOfBody(packed, 100);
     },
     "f.fc0 is a damaged FCEUX save state: its compressed length disagrees with the compressed "
     "state"},
    // FCEUX loads the later RAM, the editor would change the earlier.
    {"cartridge_ram_twice_in_its_section", [] { return FceuxRamTwice(false); },
     "f.fc0 is a damaged FCEUX save state: it holds its cartridge RAM twice"},
    {"cartridge_ram_in_two_sections", [] { return FceuxRamTwice(true); },
     "f.fc0 is a damaged FCEUX save state: it holds its cartridge RAM twice"},
    {"a_section_header_cut_short",
     [] {
         // Three of the five bytes a section header takes, with the state's size grown to count
         // them.
         return WithBodyAfter(LuaState(), {0x10, 0, 0});
     },
     "f.fc0 is a damaged FCEUX save state: a section header runs past the end of its state"},
    {"an_entry_header_cut_short",
     [] {
         // Five bytes where an entry header needs eight: the name is whole, and one byte of its
         // length is there.
         return WithBodyAfter(LuaState(), FceuSection(0x10, {{'D', 'R', 'E', 'G', 0}}));
     },
     "f.fc0 is a damaged FCEUX save state: an entry of its cartridge section runs past its end"},
    {"an_entry_past_its_section",
     [] {
         // The entry holds 100 bytes but will claim 8192. That is the right size for cartridge
         // RAM, so the refusal has to come from the bounds and not from the check of the size.
         Bytes entry = FceuEntry("WRAM", Bytes(100, 0));
         PutU32At(entry, 4, 8192);
         return WithBodyAfter(LuaState(), FceuSection(0x10, {entry}));
     },
     "f.fc0 is a damaged FCEUX save state: an entry of its cartridge section runs past its end"},
};

} // namespace

// --- replacing a whole file --------------------------------------------------------------------

TEST(ReplaceWholeFile, PutsTheNewBytesInPlaceWithThePermissionsAndLeavesNoTemporaryFile) {
    TempDir dir;
    const std::string path = dir.file("state.fc0");
    // The new content is shorter than the old, so a file written over in place and not cut would
    // show a tail of the old bytes.
    const Bytes before(100, 1);
    const Bytes after(60, 2);
    WriteFileBytes(path, before);
    // Owner read and write plus group read differs from the 0600 of a typical temporary file and
    // from the common default of 0644, so a replacement that keeps its own mode is caught.
    std::filesystem::permissions(path, std::filesystem::perms::owner_read |
                                           std::filesystem::perms::owner_write |
                                           std::filesystem::perms::group_read);
    ReplaceWholeFile(path, before, after);
    EXPECT_TRUE(SameBytes(after, ReadFileBytes(path)));
    EXPECT_EQ(std::filesystem::status(path).permissions(), std::filesystem::perms::owner_read |
                                                               std::filesystem::perms::owner_write |
                                                               std::filesystem::perms::group_read);
    // Counts the entries of the directory: one means the state itself and nothing beside it.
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
    // The length stays the same and one byte in the middle differs, so comparing sizes would not
    // reveal the change.
    newer[50] = 7;
    WriteFileBytes(path, newer);
    try {
        ReplaceWholeFile(path, loaded, Bytes(100, 2));
        // ReplaceWholeFile is told what the file held when loaded; the file now holds something
        // else, so this must throw before anything is written.
        FAIL() << "replaced";
    } catch (const EFileChangedError& failure) {
        EXPECT_EQ(std::string(failure.what()),
                  "The file " + path + " changed since it was loaded; load it again");
    }
    // The refusal must leave the newer bytes as they are, not just report the conflict.
    EXPECT_TRUE(SameBytes(newer, ReadFileBytes(path)));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                            std::filesystem::directory_iterator()),
              1)
        << "no temporary file left";
}

// --- Mednafen states ---------------------------------------------------------------------------

namespace {

// The gzip form. Its inflated content equals the plain file below, as a test further down checks,
// so the plain file serves as the expected result for edits of this one.
const Bytes& MednafenAutosave() {
    static const Bytes state = DataFile("mednafen-auto.mca");
    return state;
}

// The uncompressed form, 14401 bytes long. Offsets found in it are offsets in the file, which lets
// the damage cases patch it directly.
const Bytes& MednafenPlain() {
    static const Bytes state = DataFile("mednafen-raw.mc0");
    return state;
}

Bytes Gzipped(const Bytes& bytes) {
    // Zeroed so that zlib falls back on its own allocator and starts without an input or output
    // buffer.
    z_stream z{};
    // 15 is the largest window, and adding 16 asks deflate for a gzip wrapper in place of the zlib
    // one.
    deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY);
    // deflateBound is the worst case for the settings just made, so one call with Z_FINISH can
    // write the whole member.
    Bytes packed(deflateBound(&z, static_cast<uLong>(bytes.size())) + 32);
    // zlib declares next_in without const unless told otherwise, but deflate just reads from it.
    z.next_in = const_cast<Bytef*>(bytes.data());
    z.avail_in = static_cast<uInt>(bytes.size());
    z.next_out = packed.data();
    z.avail_out = static_cast<uInt>(packed.size());
    deflate(&z, Z_FINISH);
    // total_out counts what was really written; the rest of the buffer was margin.
    packed.resize(z.total_out);
    deflateEnd(&z);
    return packed;
}

std::size_t MednafenRam() {
    // The offset counts from the start of the plain file, header included, so unlike FCEUX's it is
    // used with nothing added.
    return MednafenState::Parse(MednafenPlain(), "state").ramOffset();
}

// The plain state with its MAPR section, or its WRAM variable, in twice.
Bytes MednafenRamTwice(bool inTwoSections) {
    const Bytes& file = MednafenPlain();
    // A section begins with its name, so the place where MAPR is found is the start of the
    // section; its length follows 32 bytes later.
    const std::size_t mapr = Find(file, "MAPR");
    if (!inTwoSections) {
        // A variable is a byte with the length of its name, the name, a u32 size and the data. For
        // WRAM that puts 1 + 4 + 4 = 9 bytes before the RAM.
        const std::size_t variable = MednafenRam() - 4 - 4 - 1;
        // The second copy of 9 + 8192 bytes stands right after the first, inside MAPR, so MAPR's
        // length grows along with the total at 20.
        return Inserted(file, MednafenRam() + 8192, Slice(file, variable, MednafenRam() + 8192),
                        {20, mapr + 32});
    }
    // The whole section, its 36 header bytes and its data, is appended after the last one, so just
    // the total grows.
    return Inserted(file, file.size(), Slice(file, mapr, mapr + 36 + U32At(file, mapr + 32)), {20});
}

// A section {char[32] name, u32 size, data}.
Bytes MednafenSection(std::string_view name, const Bytes& data) {
    // The zeros pad the name to its 32 bytes. A name longer than 32 would run into the length and
    // must not be given.
    Bytes section(36, 0);
    std::copy(name.begin(), name.end(), section.begin());
    PutU32At(section, 32, static_cast<std::uint32_t>(data.size()));
    section.insert(section.end(), data.begin(), data.end());
    return section;
}

// The plain state with more after its last section, its total grown to hold it.
Bytes WithSectionAfter(const Bytes& file, const Bytes& more) {
    return Inserted(file, file.size(), more, {20});
}

// Puts the pieces one after the other with nothing between them, which for gzip members is still a
// valid gzip file.
Bytes Joined(const std::vector<Bytes>& pieces) {
    Bytes file;
    for (const Bytes& piece : pieces) {
        file.insert(file.end(), piece.begin(), piece.end());
    }
    return file;
}

// Gzip members, each of the bytes of one piece.
Bytes Members(const std::vector<Bytes>& pieces) {
    std::vector<Bytes> members;
    // Each piece is compressed on its own, with its own header and trailer. An empty piece gives a
    // member that inflates to nothing.
    std::transform(pieces.begin(), pieces.end(), std::back_inserter(members), Gzipped);
    return Joined(members);
}

// Most cases patch the plain file, where the offsets are known. The cases about inflating build
// gzip files, since a plain state never reaches that step.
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
         // Byte 23 is the top byte of the little-endian total at 20, and its high bit marks
         // big-endian values. A total of 14401 leaves that bit clear, so setting it changes
         // nothing else.
         file[23] |= 0x80;
         return file;
     },
     "f.mc0 holds its values big-endian, which this editor does not read"},
    {"preview_past_the_end",
     [] {
         Bytes file = MednafenPlain();
         // 24 and 28 are the preview's width and height. At 3 bytes a pixel, 4096 x 4096 asks for
         // 50,331,648 bytes of a file of 14401.
         PutU32At(file, 24, 4096);
         PutU32At(file, 28, 4096);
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
         // The size stands in the four bytes before the data. The RAM itself is left whole, so
         // only the declared size is off.
         PutU32At(file, MednafenRam() - 4, 100);
         return file;
     },
     "its cartridge RAM holds 100 bytes, not 8192"},
    {"gzip_that_does_not_inflate",
     [] { return Bytes(MednafenAutosave().begin(), MednafenAutosave().end() - 200); },
     "f.mc0 is a damaged Mednafen save state: it does not inflate"},
    {"zip_bomb", [] { return Gzipped(Bytes((16u << 20) + 1, 0)); },
     "it inflates to more than the 16 MiB any state takes"},
    {"members_beyond_any_state",
     [] { return Joined(std::vector(17, Gzipped(Bytes(1u << 20, 0)))); },
     "it inflates to more than the 16 MiB any state takes"},
    {"a_second_member_that_does_not_inflate",
     [] {
         Bytes file = Members({MednafenPlain(), MednafenPlain()});
         // Ten bytes cut off the end take the second member's 8-byte trailer and the last 2 bytes
         // of its data. The first member is sound and holds a whole state, yet the file must be
         // refused and not read as that member alone.
         file.resize(file.size() - 10);
         return file;
     },
     "f.mc0 is a damaged Mednafen save state: it does not inflate"},
    // 2,007,567,422 x 3,062,868,337 x 3 wraps to 26.
    {"preview_whose_size_wraps",
     [] {
         Bytes file = MednafenPlain();
         // Multiplied out in 64 bits, this preview would seem to take 26 bytes and fit the file
         // with ease, so a check that trusts the product would let it through.
         PutU32At(file, 24, 2007567422u);
         PutU32At(file, 28, 3062868337u);
         return file;
     },
     "its preview runs past its end"},
    {"cartridge_ram_twice_in_its_section", [] { return MednafenRamTwice(false); },
     "f.mc0 is a damaged Mednafen save state: it holds its cartridge RAM twice"},
    {"cartridge_ram_in_two_sections", [] { return MednafenRamTwice(true); },
     "f.mc0 is a damaged Mednafen save state: it holds its cartridge RAM twice"},
    {"a_section_header_cut_short", [] { return WithSectionAfter(MednafenPlain(), Bytes(10, 0)); },
     "f.mc0 is a damaged Mednafen save state: a section header runs past its end"},
    {"a_section_past_its_end",
     [] {
         Bytes section = MednafenSection("XTRA", {});
         // The section has no data, and its length is changed after it was built to claim 100
         // bytes. The file's total still counts the 36 that are there.
         PutU32At(section, 32, 100);
         return WithSectionAfter(MednafenPlain(), section);
     },
     "f.mc0 is a damaged Mednafen save state: a section runs past its end"},
    // The variable's name is longer than its section, or its size does not fit after the name.
    {"a_variable_name_past_its_section",
     [] {
         // The first byte announces a name of 200 letters, and a single letter follows.
         return WithSectionAfter(MednafenPlain(), MednafenSection("MAPR", {200, 'W'}));
     },
     "f.mc0 is a damaged Mednafen save state: a variable of its MAPR section runs past its end"},
    {"a_variable_size_past_its_section",
     [] {
         // The name fits, but two of the four bytes of the size are missing, so reading the size
         // would leave the section.
         return WithSectionAfter(MednafenPlain(),
                                 MednafenSection("MAPR", {4, 'W', 'R', 'A', 'M', 0, 0}));
     },
     "f.mc0 is a damaged Mednafen save state: a variable of its MAPR section runs past its end"},
};

} // namespace

TEST(MednafenState, ReadsTheCartridgeRamOfStatesTheEmulatorSavedAndRebuildsThemAlike) {
    const MednafenState autosave = MednafenState::Parse(MednafenAutosave(), "state");
    EXPECT_TRUE(autosave.compressed());
    for (std::size_t i = 0; i < autosave.ram().size(); ++i) {
        ASSERT_EQ(autosave.ram()[i], SaveStateImage::BackgroundByte(i)) << "RAM offset " << i;
    }
    EXPECT_FALSE(MednafenState::Parse(MednafenPlain(), "state").compressed());
    // Ties the two data files together: the autosave, inflated, is the plain file byte for byte.
    // The expected bytes further down rely on it.
    EXPECT_TRUE(SameBytes(MednafenPlain(), autosave.state()));

    EXPECT_TRUE(SameBytes(MednafenPlain(), MednafenState::Parse(MednafenPlain(), "s").Rebuild()))
        << "a plain state stays plain, byte for byte";
    MednafenState edited = MednafenState::Parse(MednafenAutosave(), "state");
    edited.ram()[0x200] = 0x42;
    const Bytes rebuilt = edited.Rebuild();
    // Stops the test before rebuilt[0] is read from a file that came out empty.
    ASSERT_GE(rebuilt.size(), 2u);
    // 0x1F is the first byte of a gzip file, while a plain state begins with the M of MDFNSVST.
    EXPECT_EQ(rebuilt[0], 0x1F) << "gzip stays gzip";
    Bytes expected = MednafenPlain();
    expected[MednafenRam() + 0x200] = 0x42;
    // Compared after inflating again, so the check does not depend on how the new gzip stream was
    // packed.
    EXPECT_TRUE(SameBytes(expected, MednafenState::Parse(rebuilt, "state").state()));
}

// --- RetroArch states of its Nestopia core, and Nestopia states ---------------------------------

namespace {

// A RASTATE container without compression. After its 8-byte signature come blocks of a four-letter
// id, a u32 size and data padded to a multiple of 8.
const Bytes& RetroArchPlain() {
    static const Bytes state = DataFile("retroarch-plain.state");
    return state;
}

// The same kind of state inside RZIP, a wrapper that cuts it into chunks, each a zlib stream with
// its length in front.
const Bytes& RetroArchRzip() {
    static const Bytes state = DataFile("retroarch-rzip.state");
    return state;
}

// The Nestopia state by itself, without a container: the signature NST and 0x1A, a u32 length at
// 4, then nested chunks.
const Bytes& NestopiaBlockFile() {
    static const Bytes state = DataFile("nestopia-from-retroarch.nst");
    return state;
}

// The Nestopia block with its cartridge RAM stored by zlib (method 1), every length mended; the
// WRM data after the method byte is what stream makes of the RAM.
Bytes WithCompressedRam(const Bytes& block,
                        const std::function<Bytes(const Bytes&)>& stream = Compressed) {
    // The explicit length of 4 keeps the zero that ends the id. A string_view made from the bare
    // literal would stop at WRM.
    const std::size_t wrm = Find(block, std::string_view("WRM\0", 4));
    // A chunk has 8 bytes of header, and WRM's data begins with the method byte, so the stored RAM
    // starts 9 bytes in.
    const Bytes ram(block.begin() + static_cast<std::ptrdiff_t>(wrm + 9),
                    block.begin() + static_cast<std::ptrdiff_t>(wrm + 9 + 8192));
    const Bytes packed = stream(ram);
    // Copies everything up to and including WRM's header; the method byte and the data are then
    // written anew.
    Bytes result(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(wrm + 8));
    result.push_back(1);
    result.insert(result.end(), packed.begin(), packed.end());
    result.insert(result.end(), block.begin() + static_cast<std::ptrdiff_t>(wrm + 9 + 8192),
                  block.end());
    // How much shorter the data became. For a stream longer than 8192 bytes the value wraps, and
    // subtracting it below modulo 2^32 still makes the lengths grow by the right amount.
    const auto shrink = static_cast<std::uint32_t>(8192 - packed.size());
    // WRM lies in MPR and MPR in IMG, so each of the three lengths counts the RAM. The method byte
    // was there before and after and does not enter the difference.
    for (const std::string_view chunk : {std::string_view("WRM\0", 4), std::string_view("MPR\0", 4),
                                         std::string_view("IMG\0", 4)}) {
        const std::size_t at = Find(result, chunk) + 4;
        PutU32At(result, at, U32At(result, at) - shrink);
    }
    // The block's own length at 4 encloses all the chunks and shrinks with them.
    PutU32At(result, 4, U32At(result, 4) - shrink);
    return result;
}

std::size_t Padded(std::size_t size) {
    // Rounds up to the next multiple of 8: 13 gives 20 / 8 = 2, times 8 = 16, while 16 gives 23 /
    // 8 = 2 and stays 16.
    return (size + 7) / 8 * 8;
}

// An RZIP wrapper of chunks of chunkSize, declaring size, around zlib streams.
Bytes Rzip(std::uint32_t chunkSize, std::uint64_t size, const std::vector<Bytes>& streams) {
    // The header is 20 bytes: 8 of signature, the chunk size at 8 and the 64-bit size of the
    // inflated whole at 12. Both numbers are written as given, so cases can contradict the
    // streams.
    Bytes file = {'#', 'R', 'Z', 'I', 'P', 'v', 0x01, '#'};
    file.resize(20);
    PutU32At(file, 8, chunkSize);
    // The 64-bit size goes out as two u32 values, low half first.
    PutU32At(file, 12, static_cast<std::uint32_t>(size));
    PutU32At(file, 16, static_cast<std::uint32_t>(size >> 32));
    for (const Bytes& stream : streams) {
        // Makes room for the chunk's length at the end of the file, fills it in and then appends
        // the stream it measures.
        file.resize(file.size() + 4);
        PutU32At(file, file.size() - 4, static_cast<std::uint32_t>(stream.size()));
        file.insert(file.end(), stream.begin(), stream.end());
    }
    return file;
}

Bytes RzipOfPlain(std::uint32_t chunkSize, std::uint64_t size) {
    // The whole plain state, 13328 bytes, in one chunk. Calls with another size or a smaller chunk
    // size therefore declare something the stream breaks.
    return Rzip(chunkSize, size, {Compressed(RetroArchPlain())});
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
         // 12 is the size of the MEM block: 8 bytes of signature and 4 of the block's id come
         // before it.
         PutU32At(file, 12, 0x7FFFFFFF);
         return file;
     },
     "a block runs past its end"},
    {"a_chunk_that_does_not_inflate",
     [] { return Bytes(RetroArchRzip().begin(), RetroArchRzip().end() - 100); },
     "a compressed chunk runs past its end"},
    {"wrapper_declaring_too_much",
     [] {
         Bytes file = RetroArchRzip();
         // Changes the low half of the declared size. The chunks are sound and give 13328 bytes,
         // so the shortfall shows only when all of them are inflated.
         PutU32At(file, 12, 20000);
         return file;
     },
     "it inflates to 13328 bytes, not the 20000 it declares"},
    {"nestopia_ram_of_the_wrong_size",
     [] {
         Bytes file = RetroArchPlain();
         const std::size_t wrm = Find(file, std::string_view("WRM\0", 4));
         // WRM's length counts the method byte too: 4097 means 1 + 4096, hence the 4096 in the
         // message.
         PutU32At(file, wrm + 4, 4097);
         return file;
     },
     "its cartridge RAM holds 4096 bytes, not 8192"},
    {"chunks_larger_than_any_state", [] { return RzipOfPlain(0xFFFFFFFF, 13328); },
     "its chunks would be larger than the 16 MiB any state takes"},
    {"a_chunk_beyond_the_declared_size", [] { return RzipOfPlain(131072, 8192); },
     "it inflates to more than the 8192 bytes it declares"},
    {"a_chunk_beyond_its_chunk_size", [] { return RzipOfPlain(4096, 13328); },
     "a chunk inflates to more than its chunk size"},
    {"a_chunk_of_no_stream", [] { return Rzip(131072, 13328, {Bytes(20, 0x55)}); },
     "f.state is a damaged RetroArch save state: a chunk does not inflate"},
    {"bytes_after_a_chunks_stream",
     [] {
         Bytes stream = Compressed(RetroArchPlain());
         // The extra byte is counted in the chunk's length, because Rzip measures the stream after
         // it was added. The zlib stream ends one byte before its chunk does.
         stream.push_back(0);
         return Rzip(131072, 13328, {stream});
     },
     "f.state is a damaged RetroArch save state: a chunk does not inflate"},
    {"chunks_beyond_the_declared_size",
     [] {
         // The second chunk is a valid stream of no bytes. The first has already given all 13328,
         // so even a chunk that adds nothing is one too many.
         return Rzip(131072, 13328, {Compressed(RetroArchPlain()), Compressed({})});
     },
     "it holds chunks beyond the 13328 bytes it declares"},
    // RetroArch pads every block; a file cut right after MEM's data is damaged.
    {"mem_without_its_padding",
     [] { return Slice(RetroArchPlain(), 0, 16 + U32At(RetroArchPlain(), 12)); },
     "a block ends without its padding"},
    {"the_core_twice",
     [] {
         const Bytes& file = RetroArchPlain();
         // Copies the MEM block with its header and padding to just before the original. No length
         // is mended, since the container does not state a total.
         return Inserted(file, 8, Slice(file, 8, 16 + Padded(U32At(file, 12))), {});
     },
     "f.state is a damaged RetroArch save state: it holds the state of its core twice"},
    {"wrapper_declaring_more_than_any_state", [] { return RzipOfPlain(131072, (16u << 20) + 1); },
     "f.state is a damaged RetroArch save state: it would be larger than the 16 MiB any state "
     "takes"},
    {"a_block_header_cut_short",
     [] { return Bytes{'R', 'A', 'S', 'T', 'A', 'T', 'E', 1, 'M', 'E', 'M', ' ', 0}; },
     "f.state is a damaged RetroArch save state: a block runs past its end"},
    {"a_compressed_chunk_header_cut_short",
     [] {
         Bytes file = RetroArchRzip();
         // Two of the four bytes of another chunk's length, after the last whole chunk.
         file.insert(file.end(), {0, 0});
         return file;
     },
     "f.state is a damaged RetroArch save state: a compressed chunk runs past its end"},
};

// Damage to the block itself, parsed without RetroArch around it. Pieces are put in with the
// enclosing lengths grown, so the block stays well formed apart from the one thing tested.
const DamageCase NestopiaDamages[] = {
    {"cartridge_ram_twice",
     [] {
         const Bytes& block = NestopiaBlockFile();
         const std::size_t wrm = Find(block, std::string_view("WRM\0", 4));
         // The chunk is 8 bytes of header and 8193 of data, the method byte and the RAM. Its copy
         // lies in MPR, IMG and the block, so three lengths grow.
         return Inserted(block, wrm + 8 + 8193, Slice(block, wrm, wrm + 8 + 8193),
                         {4, Find(block, std::string_view("IMG\0", 4)) + 4,
                          Find(block, std::string_view("MPR\0", 4)) + 4});
     },
     "f.nst is a damaged Nestopia state: it holds its cartridge RAM twice"},
    // Nestopia loads a second mapper state or cartridge image over the first, RAM and all.
    {"mapper_state_twice",
     [] {
         const Bytes& block = NestopiaBlockFile();
         const std::size_t mpr = Find(block, std::string_view("MPR\0", 4));
         const std::size_t mprEnd = mpr + 8 + U32At(block, mpr + 4);
         // The copy stands beside the first MPR and not in it, so MPR's own length stays and those
         // of IMG and the block grow.
         return Inserted(block, mprEnd, Slice(block, mpr, mprEnd),
                         {4, Find(block, std::string_view("IMG\0", 4)) + 4});
     },
     "f.nst is a damaged Nestopia state: it holds its mapper state twice"},
    {"cartridge_image_twice",
     [] {
         const Bytes& block = NestopiaBlockFile();
         const std::size_t img = Find(block, std::string_view("IMG\0", 4));
         const std::size_t imgEnd = img + 8 + U32At(block, img + 4);
         return Inserted(block, imgEnd, Slice(block, img, imgEnd), {4});
     },
     "f.nst is a damaged Nestopia state: it holds its cartridge image twice"},
    {"no_cartridge_ram",
     [] {
         Bytes block = NestopiaBlockFile();
         // Changes the third letter of the id. The chunk's length stays true, so the parse can
         // step over it like any chunk it does not know.
         block[Find(block, std::string_view("WRM\0", 4)) + 2] = 'X';
         return block;
     },
     "f.nst holds no cartridge RAM"},
    {"compressed_ram_that_does_not_inflate",
     [] {
         Bytes block = WithCompressedRam(NestopiaBlockFile());
         // The stream begins after WRM's 8-byte header and its method byte. The loop starts 2
         // bytes later to leave the zlib header as it was and damages the 10 bytes of data behind
         // it.
         const std::size_t stream = Find(block, std::string_view("WRM\0", 4)) + 9;
         for (std::size_t i = stream + 2; i < stream + 12; ++i) {
             block[i] ^= 0x5A;
         }
         return block;
     },
     "f.nst is a damaged Nestopia state: its cartridge RAM does not inflate to 8192 bytes"},
    {"larger_than_any_state",
     [] {
         // 8 bytes of header and 16 MiB + 1 of content, one byte over the bound. The length at 4
         // stays zero, so the size of the file must be judged before that field is.
         Bytes block((16u << 20) + 9, 0);
         std::copy_n("NST\x1a", 4, block.begin());
         return block;
     },
     "f.nst is a damaged Nestopia state: it is larger than the 16 MiB any state takes"},
    {"compressed_ram_of_fewer_bytes",
     [] {
         // The stream is sound and complete but holds half the RAM, so a parse that just asks
         // whether inflating succeeded would miss it.
         return WithCompressedRam(NestopiaBlockFile(),
                                  [](const Bytes& ram) { return Compressed(Slice(ram, 0, 4096)); });
     },
     "f.nst is a damaged Nestopia state: its cartridge RAM does not inflate to 8192 bytes"},
    {"compressed_ram_of_more_bytes",
     [] {
         // Takes the RAM by value to add a byte: the stream then inflates to 8193 bytes, one more
         // than there is room for.
         return WithCompressedRam(NestopiaBlockFile(), [](Bytes ram) {
             ram.push_back(0);
             return Compressed(ram);
         });
     },
     "f.nst is a damaged Nestopia state: its cartridge RAM does not inflate to 8192 bytes"},
    {"a_chunk_header_cut_short",
     [] { return Inserted(NestopiaBlockFile(), NestopiaBlockFile().size(), Bytes(4, 0), {4}); },
     "f.nst is a damaged Nestopia state: a chunk header runs past its end"},
    {"a_chunk_past_its_end",
     [] {
         // A chunk header with an unknown id that declares 100 bytes, at the very end, where none
         // follow.
         return Inserted(NestopiaBlockFile(), NestopiaBlockFile().size(),
                         {'X', 'Y', 'Z', 0, 100, 0, 0, 0}, {4});
     },
     "f.nst is a damaged Nestopia state: a chunk runs past its end"},
};

} // namespace

TEST(RetroArchState, ReadsTheCoresCartridgeRamWrappedOrNotAndRebuildsItAlike) {
    // The plain and the wrapped file must give the same RAM, so one loop checks both against the
    // pattern.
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
    // state() is the content without its wrapper. The edit is checked on that, since the chunks
    // around it are compressed anew.
    Bytes expected = RetroArchState::Parse(RetroArchRzip(), "state").state();
    // 8 bytes of chunk header and the method byte lie between the WRM id's start and the RAM.
    expected[Find(expected, std::string_view("WRM\0", 4)) + 9 + 0x100] = 0x77;
    EXPECT_TRUE(SameBytes(expected, again.state())) << "the one byte and nothing else";
}

// A state cut into chunks of a few bytes is read, but rebuilt in RetroArch's own chunks: one
// deflate for each 131,072 bytes, not one for each byte.
TEST(RetroArchState, ATinyChunkSizeIsReadButNotCopied) {
    const Bytes& plain = RetroArchPlain();
    for (const std::uint32_t chunkSize : {1u, 7u, 4096u}) {
        SCOPED_TRACE(chunkSize);
        std::vector<Bytes> chunks;
        // Cuts the state as a writer with this chunk size would. The 13328 bytes make 13328 chunks
        // of 1, 1904 of 7, or 4 of 4096, of which the last holds 1040; the min stops that one at
        // the end.
        for (std::size_t at = 0; at < plain.size(); at += chunkSize) {
            chunks.push_back(Compressed(Slice(plain, at, std::min(plain.size(), at + chunkSize))));
        }
        RetroArchState edited =
            RetroArchState::Parse(Rzip(chunkSize, plain.size(), chunks), "state");
        edited.ram()[0x100] = 0x77;
        const Bytes rebuilt = edited.Rebuild();
        // The chunk size at 8 is RetroArch's own again, whatever the file that was read declared.
        EXPECT_EQ(U32At(rebuilt, 8), 131072u);
        const std::size_t firstChunk = U32At(rebuilt, 20);
        // The first chunk's length stands at 20 and its stream starts at 24. If that stream ends
        // where the file does, there is no second chunk.
        EXPECT_EQ(24 + firstChunk, rebuilt.size()) << "one chunk holds the whole state";
        EXPECT_EQ(RetroArchState::Parse(rebuilt, "state").ram()[0x100], 0x77);
    }
}

TEST(NestopiaState, ReadsAndRebuildsTheBlockStoredOrCompressed) {
    const NestopiaState stored = NestopiaState::Parse(NestopiaBlockFile(), "state.nst");
    EXPECT_EQ(stored.ram()[0x100], SaveStateImage::BackgroundByte(0x100));
    // A RAM stored without compression gives back the same file when nothing was edited.
    EXPECT_TRUE(SameBytes(NestopiaBlockFile(), stored.Rebuild()));

    // Made here from the stored block, so the compressed form can be checked against the same
    // pattern.
    const Bytes zlib = WithCompressedRam(NestopiaBlockFile());
    NestopiaState compressed = NestopiaState::Parse(zlib, "state.nst");
    for (std::size_t i = 0; i < compressed.ram().size(); ++i) {
        ASSERT_EQ(compressed.ram()[i], SaveStateImage::BackgroundByte(i)) << "RAM offset " << i;
    }
    compressed.ram()[5] = 0xEE;
    const Bytes rebuilt = compressed.Rebuild();
    // The method byte follows WRM's 8-byte header; 1 means the RAM is written as a zlib stream
    // again.
    EXPECT_EQ(rebuilt[Find(rebuilt, std::string_view("WRM\0", 4)) + 8], 1) << "zlib stays zlib";
    const NestopiaState again = NestopiaState::Parse(rebuilt, "state.nst");
    EXPECT_EQ(again.ram()[5], 0xEE);
    // The neighbour of the edited byte shows that the write did not spill over.
    EXPECT_EQ(again.ram()[6], SaveStateImage::BackgroundByte(6));
}

// --- RetroArch states of its FCEUmm core, bare core states, EmulatorJS's Nestopia -------------

namespace {

// The same pattern the saved data files hold, so states built here and states read from disk go
// through the same comparison.
Bytes Pattern(std::size_t size) {
    Bytes ram(size);
    for (std::size_t i = 0; i < size; ++i) {
        ram[i] = SaveStateImage::BackgroundByte(i);
    }
    return ram;
}

// A complete entry with the right size, kept ready for the damage case that puts it into one state
// twice.
const Bytes Wram = FceuEntry("WRAM", Pattern(8192));
// One FCEUmm state for each board tested, all with the same RAM pattern, so that a difference in
// the outcome comes from the layout.
const Bytes FceummMmc1 = FceummCoreState(FceummBoard::Mmc1, Pattern(8192));
const Bytes FceummMmc1ChrRam = FceummCoreState(FceummBoard::Mmc1ChrRam, Pattern(8192));
const Bytes FceummMmc3 = FceummCoreState(FceummBoard::Mmc3, Pattern(8192));

// One core state as a file and what must be found in it. Two forms may share a name, because the
// suffix of the test name tells the wrapped one from the plain one.
struct CoreForm {
    const char* name;
    Bytes file;
    Bytes unwrapped;   // the state inside any RZIP
    std::size_t ramAt; // in unwrapped
    // wrapped means an RZIP around the state; bare means the core's state stands alone, without
    // the RASTATE container.
    bool wrapped, bare;
};

// GoogleTest finds this by argument lookup and prints the name; otherwise it would print the
// parameter as raw bytes.
void PrintTo(const CoreForm& c, std::ostream* out) {
    *out << c.name;
}

std::size_t RamOf(const Bytes& state, std::string_view tag) {
    // A Nestopia chunk has a method byte between its 8-byte header and the RAM, an FCEU entry has
    // none. It fits a stored RAM, not a compressed one.
    return Find(state, tag) + (tag == std::string_view("WRM\0", 4) ? 9 : 8);
}

// Builds 12 forms: four cores in a RASTATE container and two bare ones, each plain and in RZIP.
std::vector<CoreForm> CoreForms() {
    std::vector<CoreForm> forms;
    const Bytes nestopia = WithPortsRecord(NestopiaBlockFile());
    const std::string_view wrm("WRM\0", 4);
    for (const auto& [board, core] :
         {std::pair{"fceumm_mmc1", FceummMmc1}, std::pair{"fceumm_mmc1_chr_ram", FceummMmc1ChrRam},
          std::pair{"fceumm_mmc3", FceummMmc3}, std::pair{"emulatorjs_nestopia", nestopia}}) {
        // board is a plain char pointer, so it is compared through a std::string; == on two
        // pointers would compare addresses.
        const std::string_view tag = board == std::string("emulatorjs_nestopia") ? wrm : "WRAM";
        const Bytes rastate = RastateOf(core);
        forms.push_back({board, rastate, rastate, RamOf(rastate, tag), false, false});
        // The wrapped form keeps the offset of the plain one, because ramAt counts in the
        // unwrapped state.
        forms.push_back({board, RzipOf(rastate), rastate, RamOf(rastate, tag), true, false});
    }
    for (const auto& [name, core] : {std::pair{"bare_fceumm", FceummMmc1ChrRam},
                                     std::pair{"bare_nestopia", NestopiaBlockFile()}}) {
        const std::string_view tag = name == std::string("bare_nestopia") ? wrm : "WRAM";
        // Without a container the core's bytes are the whole file, so the offset is taken in core
        // itself.
        forms.push_back({name, core, core, RamOf(core, tag), false, true});
        forms.push_back({name, RzipOf(core), core, RamOf(core, tag), true, true});
    }
    return forms;
}

class RetroArchCores : public ::testing::TestWithParam<CoreForm> {};

} // namespace

// Each core's state in each form RetroArch and EmulatorJS write: the cartridge RAM is found
// wherever the board puts it, and an edit changes its one byte and nothing else, in the same form.
TEST_P(RetroArchCores, AreReadAndRebuiltInTheirOwnFormWithOneByteChanged) {
    const CoreForm& form = GetParam();
    RetroArchState state = RetroArchState::Parse(form.file, "s.state");
    EXPECT_EQ(state.wrapped(), form.wrapped);
    EXPECT_EQ(state.bare(), form.bare);
    for (std::size_t i = 0; i < state.ram().size(); ++i) {
        ASSERT_EQ(state.ram()[i], SaveStateImage::BackgroundByte(i)) << "RAM offset " << i;
    }
    // The bytes of a wrapped file are not compared, as the same chunk may deflate to another
    // stream than the one in the file.
    if (!form.wrapped) {
        EXPECT_TRUE(SameBytes(form.file, state.Rebuild())) << "unchanged, the same bytes";
    }
    state.ram()[0x100] = 0x77;
    const Bytes rebuilt = state.Rebuild();
    const RetroArchState again = RetroArchState::Parse(rebuilt, "s.state");
    EXPECT_EQ(again.wrapped(), form.wrapped);
    Bytes expected = form.unwrapped;
    // Starts from the unwrapped state, which is what state() returns for both forms, so one
    // comparison serves them all.
    expected[form.ramAt + 0x100] = 0x77;
    EXPECT_TRUE(SameBytes(expected, again.state())) << "the one byte and nothing else";
}

// GoogleTest needs test names that differ, and each name occurs once wrapped and once not, so the
// suffix is what keeps them apart.
INSTANTIATE_TEST_SUITE_P(ContainerStates, RetroArchCores, ::testing::ValuesIn(CoreForms()),
                         [](const auto& test) {
                             return std::string(test.param.name) +
                                    (test.param.wrapped ? "_rzip" : "_plain");
                         });

// --- bytes a codec does not own ------------------------------------------------------------------

namespace {

// The state (MEM first, as RetroArch writes it) with the padding after MEM's data filled with a
// byte RetroArch does not write there.
Bytes WithPadding(Bytes state, std::uint8_t fill) {
    // MEM's size at 12 counts the data without its padding, so the padding runs from 16 + size to
    // 16 + Padded(size). If the size is a multiple of 8 there is none and the state comes back
    // unchanged.
    const std::size_t size = U32At(state, 12);
    std::fill(state.begin() + static_cast<std::ptrdiff_t>(16 + size),
              state.begin() + static_cast<std::ptrdiff_t>(16 + Padded(size)), fill);
    return state;
}

Bytes WithBytesAfter(Bytes stream, const Bytes& after) {
    stream.insert(stream.end(), after.begin(), after.end());
    return stream;
}

} // namespace

// RetroArch reads any padding after the core's state, so it is no byte of the editor's: whatever it
// holds, an edit of the RAM changes the RAM's byte and nothing else, of each core, plain or in
// RZIP.
TEST(RetroArchState, ARebuildKeepsThePaddingAfterTheCoresState) {
    for (const char* name :
         {"retroarch-plain.state", "emulatorjs-nestopia.state",
          "retroarch-fceumm-mmc1-chr-ram.state", "retroarch-fceumm-mmc3.state"}) {
        const Bytes padded = WithPadding(DataFile(name), 0xA5);
        // Makes sure the fill changed something. A file whose MEM needs no padding would pass the
        // rest of the test without testing anything.
        ASSERT_FALSE(SameBytes(DataFile(name), padded)) << name << " has padding after MEM";
        // MEM's data begins at 16, and its first bytes tell whether the core is Nestopia, which
        // decides the tag to look for.
        const bool nestopia = NestopiaBlock::BeginsOne(std::span(padded).subspan(16));
        const std::size_t ram = RamOf(padded, nestopia ? std::string_view("WRM\0", 4) : "WRAM");
        for (const bool wrapped : {false, true}) {
            SCOPED_TRACE(std::string(name) + (wrapped ? " in RZIP" : ""));
            RetroArchState state = RetroArchState::Parse(wrapped ? RzipOf(padded) : padded, "s");
            // XOR with 0xFF changes the byte whatever it held, so the edit cannot happen to write
            // the old value.
            state.ram()[0x100] ^= 0xFF;
            const Bytes rebuilt = state.Rebuild();
            Bytes expected = padded;
            expected[ram + 0x100] ^= 0xFF;
            // A wrapped rebuild is parsed again to get at its content; a plain one is compared as
            // the file it is.
            EXPECT_TRUE(SameBytes(expected,
                                  wrapped ? RetroArchState::Parse(rebuilt, "s").state() : rebuilt));
        }
    }
}

// A compressed Nestopia RAM changes its stream's length with an edit, and with it MEM's padding:
// the padding keeps its bytes as far as they reach, zeros fill the rest, and what lies around MEM
// stays. Bytes after the Nestopia block in MEM (as EmulatorJS keeps there) give each length of
// padding before the edit, and so both a shorter and a longer one after it.
TEST(RetroArchState, APaddingOfAnotherLengthKeepsItsBytesAsFarAsTheyReach) {
    // Bytes without a pattern hardly compress, so the stream made of them is longer than that of
    // the regular pattern and MEM's size changes.
    const Bytes noise = PatternlessBytes(RamContainer::RamSize);
    for (std::size_t trailer = 1; trailer < 8; ++trailer) {
        SCOPED_TRACE(trailer);
        const Bytes core =
            WithBytesAfter(WithCompressedRam(NestopiaBlockFile()), Bytes(trailer, 2));
        const Bytes padded = WithPadding(RastateOf(core), 0xA5);
        const std::size_t oldSize = U32At(padded, 12);
        // A trailer that brought the size to a multiple of 8 would leave no padding to follow
        // through the edit.
        ASSERT_NE(Padded(oldSize), oldSize) << "MEM has padding";
        RetroArchState state = RetroArchState::Parse(padded, "s.state");
        std::copy(noise.begin(), noise.end(), state.ram().begin());
        const Bytes rebuilt = state.Rebuild();
        const std::size_t newSize = U32At(rebuilt, 12);
        ASSERT_NE(newSize, oldSize) << "the stream of bytes of no pattern is longer";

        // Starts as zeros and takes 0xA5 for as many bytes as both paddings have. From 3 bytes to
        // 5 it is three 0xA5 and two zeros; from 5 to 3 it is three 0xA5.
        Bytes padding(Padded(newSize) - newSize, 0);
        std::fill_n(padding.begin(), std::min(padding.size(), Padded(oldSize) - oldSize), 0xA5);
        EXPECT_TRUE(SameBytes(padding, Slice(rebuilt, 16 + newSize, 16 + Padded(newSize))));
        // The first 12 bytes are the signature and MEM's id. The size right after them has to
        // change and is left out.
        EXPECT_TRUE(SameBytes(Slice(padded, 0, 12), Slice(rebuilt, 0, 12)));
        // What follows MEM has moved with its new length, so each side is cut at the end of its
        // own padding.
        EXPECT_TRUE(SameBytes(Slice(padded, 16 + Padded(oldSize), padded.size()),
                              Slice(rebuilt, 16 + Padded(newSize), rebuilt.size())));
        const RetroArchState again = RetroArchState::Parse(rebuilt, "s.state");
        EXPECT_TRUE(SameBytes(noise, Bytes(again.ram().begin(), again.ram().end())));
    }
}

// Only the stream after WRM's method byte is the RAM's: what follows it in WRM, which the parse
// accepts, stays after the new stream.
TEST(NestopiaState, ARebuildKeepsTheBytesAfterTheCompressedRamsStream) {
    const Bytes after = {0xA1, 0xA2, 0xA3};
    // The extra bytes go in as part of the stream, so WithCompressedRam counts them in WRM and in
    // every length around it.
    const Bytes block = WithCompressedRam(NestopiaBlockFile(), [&after](const Bytes& ram) {
        return WithBytesAfter(Compressed(ram), after);
    });
    NestopiaState state = NestopiaState::Parse(block, "s.nst");
    state.ram()[5] = 0xEE;
    const Bytes rebuilt = state.Rebuild();

    const std::string_view wrm("WRM\0", 4);
    // WRM ends 8 bytes plus its length after its start; that length covers the method byte, the
    // stream and the bytes after it.
    const std::size_t wrmEnd = Find(block, wrm) + 8 + U32At(block, Find(block, wrm) + 4);
    const std::size_t rebuiltWrmEnd =
        Find(rebuilt, wrm) + 8 + U32At(rebuilt, Find(rebuilt, wrm) + 4);
    // Compares from the three extra bytes to the end of the file, measured back from WRM's new
    // end, so it also shows that the chunks behind WRM were moved whole.
    EXPECT_TRUE(SameBytes(WithBytesAfter(after, Slice(block, wrmEnd, block.size())),
                          Slice(rebuilt, rebuiltWrmEnd - after.size(), rebuilt.size())));
    const NestopiaState again = NestopiaState::Parse(rebuilt, "s.nst");
    EXPECT_EQ(again.ram()[5], 0xEE);
    // The second rebuild starts from a stream this code wrote itself, so here even the compressed
    // bytes must agree.
    EXPECT_TRUE(SameBytes(rebuilt, again.Rebuild())) << "a rebuild of the rebuild is the same";
}

namespace {

// Overwrites MEM's size and leaves the bytes alone, so the container and the core inside it
// disagree about where the core ends.
Bytes WithMemSize(Bytes state, std::uint32_t size) {
    PutU32At(state, 12, size);
    return state;
}

const DamageCase FceummDamages[] = {
    {"no_cartridge_ram",
     [] { return RastateOf(FceummCoreState({FceuEntry("DREG", Bytes(4, 0))})); },
     "f.state holds no cartridge RAM"},
    {"cartridge_ram_twice",
     [] {
         // Two entries of the right size, each fine by itself, so what is refused is the second
         // one.
         return RastateOf(FceummCoreState({Wram, Wram}));
     },
     "holds its cartridge RAM twice"},
    {"cartridge_ram_of_another_size",
     [] { return RastateOf(FceummCoreState({FceuEntry("WRAM", Bytes(4096, 0))})); }, "4096"},
    {"sections_past_their_end",
     [] {
         Bytes core = FceummMmc1;
         // The length at 4 is set to the size of the whole core state, its header included, so the
         // sections would reach beyond the bytes there are.
         PutU32At(core, 4, static_cast<std::uint32_t>(core.size()));
         return RastateOf(core);
     },
     "f.state is a damaged FCEUmm state: its sections would be"},
    {"an_entry_past_its_section",
     [] {
         Bytes core = FceummMmc1;
         // The entry's length follows its four-letter name. 9000 is more than the 8192 it holds
         // and leads out of the section.
         PutU32At(core, Find(core, "WRAM") + 4, 9000);
         return RastateOf(core);
     },
     "runs past its end"},
    {"nestopia_past_its_block",
     [] {
         const Bytes state = RastateOf(WithPortsRecord(NestopiaBlockFile()));
         // MEM is declared 4 bytes shorter than the Nestopia block in it, whose own length is
         // unchanged. Those bytes are still in the file, so the bound that counts is MEM's and not
         // the end of the file.
         return WithMemSize(state, static_cast<std::uint32_t>(NestopiaBlockFile().size() - 4));
     },
     "f.state is a damaged RetroArch save state: the Nestopia state of its core runs past its "
     "block"},
    {"nestopia_header_past_its_block",
     [] {
         // The signature is whole, but two of the four bytes of the length are missing.
         return RastateOf(Bytes{'N', 'S', 'T', 0x1A, 0, 0});
     },
     "f.state is a damaged RetroArch save state: the Nestopia state of its core runs past its "
     "block"},
    {"another_core",
     [] {
         // Eight bytes with a signature that is neither core's, in a sound container.
         return RastateOf(Bytes{'Q', 'N', 'E', 'S', 0, 0, 0, 0});
     },
     "f.state holds a state of a core this editor does not read"},
};

} // namespace

// --- damage of every format --------------------------------------------------------------------

namespace {

// A damaged state of one format, and the parser of that format.
struct DamagedCase {
    std::string name;
    std::string fileName;
    DamageCase damage;
    // Given the file name as well, because the messages begin with it. What the parse returns is
    // dropped; the exception is what the test looks at.
    std::function<void(const Bytes&, const std::string&)> parse;
};

void PrintTo(const DamagedCase& c, std::ostream* out) {
    *out << c.name;
}

std::vector<DamagedCase> AllDamages() {
    std::vector<DamagedCase> cases;
    // damages is taken by reference to the array, whose length comes with its type, so tables of
    // different lengths go through one lambda.
    const auto add = [&cases](const char* format, const char* fileName, const auto& damages,
                              auto parse) {
        for (const DamageCase& damage : damages) {
            // The format goes in front because several tables use the same case name, such as
            // no_cartridge_ram, and the test names must differ.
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
    // Read by the same parser as the cases above, under another prefix because the damage lies in
    // the core's state and not in the container.
    add("retroarch_cores", "f.state", FceummDamages,
        [](const Bytes& b, const std::string& f) { RetroArchState::Parse(b, f); });
    add("nestopia", "f.nst", NestopiaDamages,
        [](const Bytes& b, const std::string& f) { NestopiaState::Parse(b, f); });
    return cases;
}

class DamagedState : public ::testing::TestWithParam<DamagedCase> {};

} // namespace

TEST_P(DamagedState, IsRefusedWithWhatIsWrong) {
    try {
        GetParam().parse(GetParam().damage.make(), GetParam().fileName);
        // Reached when the parse returned normally, which for a damaged file is the failure this
        // test is for.
        FAIL() << "accepted";
    } catch (const EFormatError& failure) {
        // Any exception other than EFormatError passes the handler and fails the test, so a crash
        // of another kind does not count as a refusal.
        EXPECT_NE(std::string(failure.what()).find(GetParam().damage.message), std::string::npos)
            << failure.what();
    }
}

INSTANTIATE_TEST_SUITE_P(ContainerStates, DamagedState, ::testing::ValuesIn(AllDamages()),
                         [](const auto& test) { return test.param.name; });

// --- Mednafen states of several gzip members ---------------------------------------------------

namespace {

// A way to spread one state over gzip members. Every split gives the same bytes when inflated, so
// the expected result is the plain state for all of them.
struct MembersCase {
    const char* name;
    std::function<Bytes()> make;
};

const MembersCase MemberSplits[] = {
    {"halves",
     [] {
         // 14401 is the length of the plain state, so the two slices cover it without a gap or an
         // overlap.
         return Members({Slice(MednafenPlain(), 0, 7000), Slice(MednafenPlain(), 7000, 14401)});
     }},
    {"a_byte_then_the_rest",
     [] {
         // The first member ends inside the signature MDFNSVST, so the state can be recognised
         // only after the members are joined.
         return Members({Slice(MednafenPlain(), 0, 1), Slice(MednafenPlain(), 1, 14401)});
     }},
    {"three_with_an_empty_one",
     [] {
         // The middle member inflates to nothing. A reader that takes no output for the end would
         // lose the last 5401 bytes.
         return Members({Slice(MednafenPlain(), 0, 9000), {}, Slice(MednafenPlain(), 9000, 14401)});
     }},
    // zlib's gzread, which Mednafen reads through, ignores what follows the last member.
    {"halves_then_bytes_of_no_member",
     [] {
         Bytes file =
             Members({Slice(MednafenPlain(), 0, 7000), Slice(MednafenPlain(), 7000, 14401)});
         // The 0x1F is the first byte of a gzip header, but 0x42 follows where 0x8B would have to,
         // so no member begins here.
         file.insert(file.end(), {0x00, 0x1F, 0x42});
         return file;
     }},
};

} // namespace

TEST(MednafenState, ReadsAStateOfSeveralGzipMembersWholeAndRebuildsIt) {
    for (const MembersCase& split : MemberSplits) {
        SCOPED_TRACE(split.name);
        MednafenState state = MednafenState::Parse(split.make(), "state.mc0");
        EXPECT_TRUE(state.compressed());
        // Checked before the edit: the members were joined in order, and none was left out.
        EXPECT_TRUE(SameBytes(MednafenPlain(), state.state()));
        state.ram()[0x300] = 0x5C;
        const MednafenState again = MednafenState::Parse(state.Rebuild(), "state.mc0");
        EXPECT_TRUE(again.compressed());
        Bytes expected = MednafenPlain();
        // The offset comes from the plain file, which holds because the joined state equals it.
        expected[MednafenRam() + 0x300] = 0x5C;
        EXPECT_TRUE(SameBytes(expected, again.state()));
    }
}

// --- states that would inflate without end ------------------------------------------------------

namespace {

#if defined(__SANITIZE_ADDRESS__)
// GCC announces the sanitizer with a macro of its own, Clang through __has_feature. The test for
// __has_feature is nested because a preprocessor without it could not parse the call in the same
// condition.
constexpr bool UnderAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool UnderAddressSanitizer = true;
#else
constexpr bool UnderAddressSanitizer = false;
#endif
#else
constexpr bool UnderAddressSanitizer = false;
#endif

// A zlib (or gzip) stream of 1 + mebibytes MiB of zeros, made without deflating them all: a
// flushed block of a mebibyte of zeros repeats from a window of zeros, wherever it stands.
Bytes ZerosStream(std::size_t mebibytes, bool gzip) {
    // One stream object serves all the pieces below, so each of them continues the stream the one
    // before left off.
    z_stream z{};
    // 15 + 16 writes a gzip wrapper, 15 a zlib one; they differ in the header and in the trailer
    // rebuilt at the end.
    deflateInit2(&z, 9, Z_DEFLATED, gzip ? 15 + 16 : 15, 9, Z_DEFAULT_STRATEGY);
    const auto deflated = [&z](const Bytes& in, int flush) {
        Bytes out(deflateBound(&z, static_cast<uLong>(in.size())) + 64);
        z.next_in = const_cast<Bytef*>(in.data());
        z.avail_in = static_cast<uInt>(in.size());
        z.next_out = out.data();
        z.avail_out = static_cast<uInt>(out.size());
        deflate(&z, flush);
        // Measured with avail_out because total_out adds up over all the calls and would give too
        // much from the second one on.
        out.resize(out.size() - z.avail_out);
        return out;
    };
    const Bytes mebibyte(1u << 20, 0);
    // The first piece carries the stream's header and a single zero. The sync flush ends it on a
    // byte boundary, without which the block could not be joined on by copying bytes.
    Bytes stream = deflated(Bytes(1, 0), Z_SYNC_FLUSH);
    // The matches in this block reach back to zeros alone, and it too ends on a byte boundary, so
    // it can follow itself any number of times.
    const Bytes block = deflated(mebibyte, Z_SYNC_FLUSH);
    // The closing piece: the final, empty block and the trailer, which is cut off and replaced
    // below.
    Bytes end = deflated({}, Z_FINISH);
    deflateEnd(&z);
    for (std::size_t i = 0; i < mebibytes; ++i) {
        stream.insert(stream.end(), block.begin(), block.end());
    }
    // The trailer deflate wrote checks 1 MiB + 1 zeros; the stream holds more.
    uLong check = gzip ? crc32(0, mebibyte.data(), 1) : adler32(1, mebibyte.data(), 1);
    const uLong ofMebibyte =
        gzip ? crc32(0, mebibyte.data(), 1u << 20) : adler32(1, mebibyte.data(), 1u << 20);
    for (std::size_t i = 0; i < mebibytes; ++i) {
        // zlib joins two checksums from their values and the length of the second part, so a
        // gibibyte is covered in 1024 steps without reading it.
        check = gzip ? crc32_combine(check, ofMebibyte, 1 << 20)
                     : adler32_combine(check, ofMebibyte, 1 << 20);
    }
    // A gzip trailer is 8 bytes, checksum and length; a zlib trailer is the 4 of its checksum.
    end.resize(end.size() - (gzip ? 8 : 4));
    stream.insert(stream.end(), end.begin(), end.end());
    // For 1024 mebibytes this is 1,073,741,825, which still fits the 32-bit length of a gzip
    // trailer.
    const auto length = static_cast<std::uint32_t>(1 + (mebibytes << 20));
    for (int i = 0; i < 4; ++i) {
        // gzip stores its checksum with the low byte first, zlib with the high byte first: for i =
        // 0 the shift is 0 in one and 24 in the other. With a true checksum the stream is valid,
        // so it gives no other reason to refuse it.
        stream.push_back(
            static_cast<std::uint8_t>(gzip ? check >> (8 * i) : check >> (24 - 8 * i)));
    }
    for (int i = 0; gzip && i < 4; ++i) {
        stream.push_back(static_cast<std::uint8_t>(length >> (8 * i)));
    }
    return stream;
}

// Both streams are built at the first call, whichever is asked for, and kept for the later cases.
const Bytes& GibibyteStream(bool gzip) {
    static const Bytes zlib = ZerosStream(1024, false);
    static const Bytes gzipped = ZerosStream(1024, true);
    return gzip ? gzipped : zlib;
}

std::vector<Bytes> Repeated(std::size_t count, const Bytes& stream) {
    return std::vector<Bytes>(count, stream);
}

// A small file that asks for about a gibibyte, and the parser that must turn it down.
struct Bomb {
    const char* name;
    std::function<Bytes()> make;
    std::function<void(const Bytes&)> parse;
};

// Two kinds of excess: one stream that is too long by itself, and many that are modest one by one.
// With chunks of 1 MiB and 16 MiB declared, the seventeenth chunk is the first to go over.
const Bomb Bombs[] = {
    {"retroarch_one_chunk_of_a_gibibyte",
     [] { return Rzip(0xFFFFFFFF, 16u << 20, {GibibyteStream(false)}); },
     [](const Bytes& b) { RetroArchState::Parse(b, "f.state"); }},
    {"retroarch_a_thousand_chunks_of_a_mebibyte",
     [] { return Rzip(1u << 20, 16u << 20, Repeated(1024, Compressed(Bytes(1u << 20, 0)))); },
     [](const Bytes& b) { RetroArchState::Parse(b, "f.state"); }},
    {"mednafen_one_member_of_a_gibibyte", [] { return GibibyteStream(true); },
     [](const Bytes& b) { MednafenState::Parse(b, "f.mc0"); }},
    {"mednafen_a_thousand_members_of_a_mebibyte",
     [] { return Joined(Repeated(1024, Gzipped(Bytes(1u << 20, 0)))); },
     [](const Bytes& b) { MednafenState::Parse(b, "f.mc0"); }},
    {"fceux_a_gibibyte_body", [] { return StateOfBody(GibibyteStream(false), 16u << 20); },
     [](const Bytes& b) { FceuxState::Parse(b, "f.fc0"); }},
};

// The child process hands its result back as one of these numbers, and the test's failure message
// spells them out, so the order must stay in step with that text.
enum Outcome { Refused = 0, Accepted, OutOfMemory, AnotherFailure, NoLimit };

// Allows the process 256 MiB more address space than it already has.
bool LimitAddressSpace() {
    long pages = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        // The first number in statm is the size of the process's address space in pages. It stays
        // 0 if the file cannot be opened or read.
        pages = std::fscanf(statm, "%ld", &pages) == 1 ? pages : 0;
        std::fclose(statm);
    }
    // The limit is set relative to the present size, because what the process already maps counts
    // against RLIMIT_AS.
    const auto limit =
        static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) + (256u << 20);
    // The hard limit is lowered with the soft one, and an ordinary process cannot raise it again,
    // so this belongs in a child process.
    const rlimit bound{limit, limit};
    // With no page count the limit would be 256 MiB in all, which may be less than is already in
    // use, so none is set and the caller reports NoLimit.
    return pages > 0 && ::setrlimit(RLIMIT_AS, &bound) == 0;
}

int ParseUnderLimit(const Bomb& bomb, const Bytes& file) {
    // Without a limit a parse that took a gigabyte could still end in Refused, so the run is
    // reported as one that proves nothing.
    if (!LimitAddressSpace()) {
        return NoLimit;
    }
    try {
        bomb.parse(file);
    } catch (const EFormatError&) {
        return Refused;
    } catch (const std::bad_alloc&) {
        return OutOfMemory;
    } catch (...) {
        return AnotherFailure;
    }
    return Accepted;
}

} // namespace

// Every layer is bounded by the 16 MiB a state takes at most: the wrapper's declared size, every
// chunk and member as it inflates, their sum. So a file of about a megabyte is refused without
// taking the gigabyte it asks for; the parse runs in a child process allowed 256 MiB.
TEST(ContainerStates, AStateThatWouldInflateWithoutEndIsRefusedWithinItsBound) {
    if (UnderAddressSanitizer) {
        GTEST_SKIP() << "the address sanitizer reserves more address space than the limit allows";
    }
    for (const Bomb& bomb : Bombs) {
        SCOPED_TRACE(bomb.name);
        // Built before the child sets its limit, so the file's own memory is part of the base and
        // not of the 256 MiB.
        const Bytes file = bomb.make();
        const auto outcome =
            RunBounded([&] { return ParseUnderLimit(bomb, file); }, std::chrono::seconds(60));
        // An empty result, when the child did not finish within its 60 seconds, becomes -1, which
        // is none of the outcomes.
        EXPECT_EQ(outcome.value_or(-1), Refused)
            << "1 accepted, 2 out of memory, 3 another failure, 4 no limit, -1 did not end";
    }
}

// --- damaged lengths: refused, or read and rebuilt ----------------------------------------------

namespace {

using Parser = std::function<std::unique_ptr<RamContainer>(const Bytes&, const std::string&)>;

template <typename State> Parser ParserOf() {
    // Gives every format back as a RamContainer, so one test can read the RAM and rebuild the file
    // without knowing which format it has.
    return [](const Bytes& file, const std::string& fileName) {
        return std::make_unique<State>(State::Parse(file, fileName));
    };
}

// A damaged file with its bytes already made. The cases are computed in loops from the saved
// states, so they are collected in a vector and not written out as a table.
struct DamagedFile {
    std::string name;
    std::string fileName;
    Bytes bytes;
    Parser parse;
};

void PrintTo(const DamagedFile& c, std::ostream* out) {
    *out << c.name;
}

// A length field of a state: where it lies, found in the state as saved.
struct LengthField {
    const char* name;
    std::size_t at;
};

// Makes five files for each field, with that one length changed and every other byte as saved.
// Some of them may still be acceptable, so no message is expected here.
void AddLengthDamages(std::vector<DamagedFile>& cases, const char* format, const char* fileName,
                      const Bytes& file, const std::vector<LengthField>& fields,
                      const Parser& parse) {
    // The 0 beside largest is a marker and not a change: it selects 0xFFFFFFFF below.
    const std::pair<const char*, std::int64_t> changes[] = {
        {"less_8", -8}, {"less_1", -1}, {"more_1", 1}, {"more_8", 8}, {"largest", 0}};
    for (const LengthField& field : fields) {
        for (const auto& [change, by] : changes) {
            Bytes damaged = file;
            // The sum is made in 64 bits and cut to 32. A length of 8193 becomes 8185 with less_8,
            // and a length smaller than what is taken off wraps to a huge one.
            PutU32At(damaged, field.at,
                     by == 0 ? 0xFFFFFFFFu
                             : static_cast<std::uint32_t>(U32At(file, field.at) + by));
            cases.push_back({std::string(format) + "_" + field.name + "_" + change, fileName,
                             std::move(damaged), parse});
        }
    }
}

// The array of four fits a literal of three letters and its closing zero, which is the form of a
// Nestopia chunk id. An id of another length does not compile.
std::size_t FindIn(const Bytes& bytes, const char (&id)[4]) {
    return Find(bytes, std::string_view(id, 4));
}

std::vector<DamagedFile> DamagedFiles() {
    std::vector<DamagedFile> cases;
    const Bytes& retroarch = RetroArchPlain();
    // Every cut from inside MEM's data through its padding and END.
    const std::size_t memEnd = 16 + U32At(retroarch, 12);
    for (std::size_t size = memEnd - 2; size < retroarch.size(); ++size) {
        cases.push_back({"retroarch_cut_to_" + std::to_string(size), "f.state",
                         Slice(retroarch, 0, size), ParserOf<RetroArchState>()});
    }
    // 12 is MEM's size and 20 the length in the Nestopia block, whose signature starts MEM's data
    // at 16. The other three are the nested chunks, each with its length 4 bytes after its id.
    AddLengthDamages(cases, "retroarch", "f.state", retroarch,
                     {{"mem", 12},
                      {"core", 20},
                      {"img", FindIn(retroarch, "IMG") + 4},
                      {"mpr", FindIn(retroarch, "MPR") + 4},
                      {"wrm", FindIn(retroarch, "WRM") + 4}},
                     ParserOf<RetroArchState>());
    // The compressed form is used here because a wrong WRM length then cuts or extends a zlib
    // stream and not a plain run of bytes.
    const Bytes nestopia = WithCompressedRam(NestopiaBlockFile());
    AddLengthDamages(cases, "nestopia_zlib", "f.nst", nestopia,
                     {{"size", 4},
                      {"img", FindIn(nestopia, "IMG") + 4},
                      {"mpr", FindIn(nestopia, "MPR") + 4},
                      {"wrm", FindIn(nestopia, "WRM") + 4}},
                     ParserOf<NestopiaState>());
    const Bytes& mednafen = MednafenPlain();
    // Width and height are lengths too, since their product decides where the sections begin.
    AddLengthDamages(cases, "mednafen", "f.mc0", mednafen,
                     {{"total", 20},
                      {"width", 24},
                      {"height", 28},
                      {"mapr", Find(mednafen, "MAPR") + 32},
                      {"wram", MednafenRam() - 4}},
                     ParserOf<MednafenState>());
    const Bytes& fceux = LuaState();
    // 17 follows the header and the first section's type byte. WRAM is the first entry of its
    // section, so the section's length ends where the entry's 8-byte header starts, 12 bytes
    // before the RAM.
    AddLengthDamages(cases, "fceux", "f.fc0", fceux,
                     {{"size", 4},
                      {"first_section", 17},
                      {"cartridge_section", RamInFile(fceux) - 8 - 4},
                      {"wram", RamInFile(fceux) - 4}},
                     ParserOf<FceuxState>());
    // In the compressed state nothing inside the body can be patched in place, so the two lengths
    // of the header are what is left to change.
    AddLengthDamages(cases, "fceux_slot", "f.fc2", SlotState(), {{"size", 4}, {"packed", 12}},
                     ParserOf<FceuxState>());
    return cases;
}

class DamagedLength : public ::testing::TestWithParam<DamagedFile> {};

} // namespace

// Parse and Rebuild agree on every length: what the parse accepts, the rebuild writes out whole,
// and its file reads again with the same RAM. Anything else is refused as damaged, naming the
// file; no other failure escapes.
TEST_P(DamagedLength, IsRefusedNamingTheFileOrReadsAgainAfterItsRebuild) {
    const DamagedFile& damaged = GetParam();
    std::unique_ptr<RamContainer> state;
    try {
        state = damaged.parse(damaged.bytes, damaged.fileName);
    } catch (const EFormatError& failure) {
        // rfind from position 0 can match at the start alone, so this asks whether the message
        // begins with the file's name; the space after it keeps a longer name from matching.
        EXPECT_EQ(std::string(failure.what()).rfind(damaged.fileName + " ", 0), 0u)
            << failure.what();
        return;
    }
    // Outside the try, so a rebuild that its own parser refuses fails the test and is not taken
    // for a refusal of the damaged file.
    const auto again = damaged.parse(state->Rebuild(), damaged.fileName);
    // The RAM is compared and not the files, because a rebuild may write other bytes around it
    // than the damaged file had.
    EXPECT_TRUE(SameBytes(Bytes(state->ram().begin(), state->ram().end()),
                          Bytes(again->ram().begin(), again->ram().end())));
}

INSTANTIATE_TEST_SUITE_P(ContainerStates, DamagedLength, ::testing::ValuesIn(DamagedFiles()),
                         [](const auto& test) { return test.param.name; });
