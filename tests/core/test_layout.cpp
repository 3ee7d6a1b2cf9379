/*
 * Pins the byte position of save state fields to literal numbers, then uses those positions to
 * check real bytes. The first tests compare FieldOffset, which takes a kind, a field and a
 * character from 1 to 4, with known offsets, and check FieldTable for overlaps. The name list
 * tests hold the texts and positions by which stored item and magic numbers are shown. The last
 * two write through SaveStateImage and the FieldBytes stores and look for the values at the
 * offsets tested before. Each test builds its own images and temporary folder, so none depends on
 * another having run.
 */
#include "fixtures/SameBytes.h"
#include "fixtures/SampleParty.h"
#include "fixtures/SaveStateBuilder.h"
#include "layout/FieldAccess.h"
#include "layout/FieldTable.h"
#include "layout/NameLists.h"

#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <set>

using namespace fixtures;

namespace {

// The offsets are literals, not sums of a block start and a table offset, so an error in the
// tables cannot also slip into the expected values.
struct Character1Row {
    Field field;
    int nesten, nesticle, rocknes;
};

// Character 1's first byte of every field, as the game's documentation prints them.
const Character1Row Character1[] = {
    {Field::Job, 14942, 256, 2327},      {Field::Level, 14943, 257, 2328},
    {Field::Status, 14944, 258, 2329},   {Field::Exp, 14945, 259, 2330},
    {Field::Name, 14948, 262, 2333},     {Field::CurHP, 14954, 268, 2339},
    {Field::MaxHP, 14956, 270, 2341},    {Field::Skill, 14958, 272, 2343},
    {Field::Str, 14960, 274, 2345},      {Field::Agi, 14961, 275, 2346},
    {Field::Vit, 14962, 276, 2347},      {Field::Int, 14963, 277, 2348},
    {Field::Spi, 14964, 278, 2349},      {Field::Lv1CurMP, 14990, 304, 2375},
    {Field::Lv8MaxMP, 15005, 319, 2390}, {Field::Head, 15198, 512, 2583},
    {Field::Body, 15199, 513, 2584},     {Field::Misc, 15200, 514, 2585},
    {Field::RHand, 15201, 515, 2586},    {Field::RHandNum, 15202, 516, 2587},
    {Field::LHand, 15203, 517, 2588},    {Field::LHandNum, 15204, 518, 2589},
    {Field::Row, 15213, 527, 2598},      {Field::Capacity, 14713, 27, 2162},
    {Field::Money, 14714, 28, 2163},     {Field::JobsList, 14719, 33, 2168},
};

} // namespace

// The rows for Capacity, Money and JobsList belong to the whole party; they are asked for with
// character 1 like the rest.
TEST(Layout, Character1OffsetsOfEveryKind) {
    for (const Character1Row& row : Character1) {
        const std::string name(InfoOf(row.field).name);
        EXPECT_EQ(FieldOffset(SaveStateKind::NESten, row.field, 1), row.nesten) << name;
        EXPECT_EQ(FieldOffset(SaveStateKind::NESticle, row.field, 1), row.nesticle) << name;
        EXPECT_EQ(FieldOffset(SaveStateKind::Rocknes, row.field, 1), row.rocknes) << name;
    }
}

// Characters lie 64 bytes apart in both blocks, so character 4 is 192 past character 1: Job 2327 +
// 192 = 2519, Head 2583 + 192 = 2775.
TEST(Layout, RocknesCharacter4) {
    const std::pair<Field, int> expected[] = {
        {Field::Job, 2519},      {Field::Status, 2521},   {Field::Lv1CurMP, 2567},
        {Field::Lv8MaxMP, 2582}, {Field::Head, 2775},     {Field::Body, 2776},
        {Field::Misc, 2777},     {Field::RHand, 2778},    {Field::RHandNum, 2779},
        {Field::LHand, 2780},    {Field::LHandNum, 2781}, {Field::Row, 2790},
    };
    for (const auto& [field, offset] : expected) {
        EXPECT_EQ(FieldOffset(SaveStateKind::Rocknes, field, 4), offset) << InfoOf(field).name;
    }
}

TEST(Layout, StatusOfTheFourCharacters) {
    const std::map<SaveStateKind, std::array<int, 4>> expected{
        {SaveStateKind::NESten, {14944, 15008, 15072, 15136}},
        {SaveStateKind::NESticle, {258, 322, 386, 450}},
        {SaveStateKind::Rocknes, {2329, 2393, 2457, 2521}},
    };
    for (const auto& [kind, offsets] : expected) {
        for (int n = 1; n <= 4; ++n) {
            // Characters count from 1 and the array from 0. In NESticle, character 3 has its
            // status at 256 + 2 + 2 * 64 = 386, which is offsets[2].
            EXPECT_EQ(FieldOffset(kind, Field::Status, n), offsets[static_cast<std::size_t>(n - 1)])
                << "kind " << static_cast<int>(kind) << " character " << n;
        }
    }
}

TEST(Layout, BlockStartsAndBoundaries) {
    // In each pair the first array holds the starts of the four blocks that begin with Job, the
    // second those of the four equipment blocks that begin with Head.
    const std::map<SaveStateKind, std::pair<std::array<int, 4>, std::array<int, 4>>> blocks{
        {SaveStateKind::NESten, {{14942, 15006, 15070, 15134}, {15198, 15262, 15326, 15390}}},
        {SaveStateKind::NESticle, {{256, 320, 384, 448}, {512, 576, 640, 704}}},
        {SaveStateKind::Rocknes, {{2327, 2391, 2455, 2519}, {2583, 2647, 2711, 2775}}},
    };
    for (const auto& [kind, starts] : blocks) {
        for (int n = 1; n <= 4; ++n) {
            const auto i = static_cast<std::size_t>(n - 1);
            EXPECT_EQ(FieldOffset(kind, Field::Job, n), starts.first[i]);
            EXPECT_EQ(FieldOffset(kind, Field::Head, n), starts.second[i]);
        }
        // Character 4's last magic byte is the last byte before the equipment blocks.
        EXPECT_EQ(FieldOffset(kind, Field::Lv8MaxMP, 4) + 1, FieldOffset(kind, Field::Head, 1));
    }
    // The last magic byte is 63 bytes into its block: 15134 + 63 = 15197, 448 + 63 = 511 and 2519
    // + 63 = 2582.
    EXPECT_EQ(FieldOffset(SaveStateKind::NESten, Field::Lv8MaxMP, 4), 15197);
    EXPECT_EQ(FieldOffset(SaveStateKind::NESticle, Field::Lv8MaxMP, 4), 511);
    EXPECT_EQ(FieldOffset(SaveStateKind::Rocknes, Field::Lv8MaxMP, 4), 2582);
}

TEST(Layout, MagicPointsArePairsInLevelOrder) {
    for (int level = 1; level <= 8; ++level) {
        // Each level takes two bytes, current points (false) before maximum points (true). Level 1
        // has 48 and 49, level 8 has 62 and 63, which ends the 64-byte block.
        EXPECT_EQ(InfoOf(MagicPointsField(level, false)).offset, 48 + 2 * (level - 1));
        EXPECT_EQ(InfoOf(MagicPointsField(level, true)).offset, 49 + 2 * (level - 1));
    }
    // Ties the offsets within the block to the file: 14942, where character 1 starts, plus 48.
    EXPECT_EQ(FieldOffset(SaveStateKind::NESten, Field::Lv1CurMP, 1), 14990);
}

// A mistyped offset or width would let two fields share a byte or run out of their block.
TEST(Layout, FieldsNeitherOverlapNorLeaveTheirBlock) {
    std::set<Field> seen;
    for (const FieldInfo& info : FieldTable) {
        // insert reports false in its second member when the field is already in the set, so a
        // repeated table row fails here under its name.
        EXPECT_TRUE(seen.insert(info.field).second) << info.name << " is listed twice";
        // The final 6 stands for every encoding not named before it, which suits the six bytes of
        // a name. A new encoding of another width needs its own branch here.
        const int expectedWidth = info.encoding == Encoding::Byte     ? 1
                                  : info.encoding == Encoding::Word   ? 2
                                  : info.encoding == Encoding::Triple ? 3
                                                                      : 6;
        EXPECT_EQ(info.width, expectedWidth) << info.name;
    }
    for (const SaveStateKind kind : AllKinds()) {
        // The map starts empty for each kind, because different kinds may use the same offset in
        // their own files. Within a kind it spans all four characters, so a field running into the
        // next character's block is caught too.
        std::map<int, std::string> owner;
        for (int n = 1; n <= 4; ++n) {
            for (const FieldInfo& info : FieldTable) {
                // Party fields are claimed once, in character 1's turn; claiming them again for
                // characters 2 to 4 could report a field as overlapping itself.
                if (info.region == Region::Party && n > 1) {
                    continue;
                }
                // The party block is held to 7 bytes, as from Capacity at 14713 to JobsList at
                // 14719 in NESten.
                EXPECT_LE(info.offset + info.width, info.region == Region::Party ? 7 : BlockSize)
                    << info.name;
                const int first = FieldOffset(kind, info.field, n);
                for (int b = first; b < first + info.width; ++b) {
                    // emplace leaves an existing entry alone and returns it, so the message can
                    // name both fields. Character 1's Exp in NESticle claims 259, 260 and 261, and
                    // Name then starts free at 262.
                    const auto [it, fresh] = owner.emplace(b, std::string(info.name));
                    EXPECT_TRUE(fresh) << info.name << " and " << it->second << " share byte " << b;
                }
            }
        }
    }
}

TEST(Layout, KindsAndTheirFilters) {
    EXPECT_EQ(LayoutOf(SaveStateKind::NESten).filterName, "NESten Save State (*.ss*)");
    EXPECT_EQ(LayoutOf(SaveStateKind::NESticle).filterName, "NESticle Save State (*.st*)");
    EXPECT_EQ(LayoutOf(SaveStateKind::Rocknes).filterName, "Rocknes Save State (*.rs*)");
    EXPECT_EQ(LayoutOf(SaveStateKind::NESten).pattern, "*.ss*");
    EXPECT_EQ(LayoutOf(SaveStateKind::NESticle).pattern, "*.st*");
    EXPECT_EQ(LayoutOf(SaveStateKind::Rocknes).pattern, "*.rs*");
    EXPECT_EQ(LayoutOf(SaveStateKind::Fceux).filterName, "FCEUX Save State (*.fc*)");
    EXPECT_EQ(LayoutOf(SaveStateKind::Fceux).pattern, "*.fc*");
    EXPECT_EQ(LayoutOf(SaveStateKind::Mednafen).filterName, "Mednafen Save State (*.mc*)");
    EXPECT_EQ(LayoutOf(SaveStateKind::Mednafen).pattern, "*.mc*");
    EXPECT_EQ(LayoutOf(SaveStateKind::RetroArch).filterName, "RetroArch Save State (*.state*)");
    EXPECT_EQ(LayoutOf(SaveStateKind::RetroArch).pattern, "*.state*");
    EXPECT_EQ(LayoutOf(SaveStateKind::Nestopia).filterName, "Nestopia Save State (*.nst)");
    EXPECT_EQ(LayoutOf(SaveStateKind::Nestopia).pattern, "*.nst");
    // Every kind has a codec (a codec's address is no constant where the sanitizers build, so this
    // is checked here), and the codec of a sample says a change is made in place exactly for the
    // kinds stored in place.
    for (const KindLayout& layout : KindLayouts) {
        // ASSERT rather than EXPECT, since the next statement calls through this pointer.
        ASSERT_NE(layout.parse, nullptr) << layout.emulator;
        const std::unique_ptr<RamContainer> state =
            layout.parse(SampleParty(layout.kind).bytes(), "sample", layout);
        EXPECT_EQ(state->changedInPlace(), layout.write == WriteStrategy::ChangedInPlace)
            << layout.emulator;
    }
    // The open dialog's filters follow the table: a kind's value is its row, counted from 1.
    for (std::size_t row = 0; row < KindLayouts.size(); ++row) {
        // A row added or moved in KindLayouts without renumbering the kinds fails here.
        EXPECT_EQ(static_cast<int>(KindLayouts[row].kind), static_cast<int>(row) + 1);
    }
    // 5 and 0 are the nearest numbers outside 1 to 4; both must throw instead of giving an offset
    // in a neighbouring block.
    EXPECT_THROW(FieldOffset(SaveStateKind::NESticle, Field::Str, 5), ERangeError);
    EXPECT_THROW(FieldOffset(SaveStateKind::NESticle, Field::Str, 0), ERangeError);
}

TEST(NameLists, EntriesWhoseExactTextMatters) {
    EXPECT_EQ(JobNames[0], "Onion Kid");
    EXPECT_EQ(JobNames[21], "Ninja");
    EXPECT_EQ(ItemNames[0], "Nothing");
    EXPECT_EQ(ItemNames[255], "Chocobo");
    // The trailing space is part of the entry, so trimming the list would break this match.
    EXPECT_EQ(ItemNames[254], "Sight ");
    // GLITCH and Soft each stand at two positions, so a name alone does not tell which number is
    // stored.
    EXPECT_EQ(ItemNames[87], "GLITCH");
    EXPECT_EQ(ItemNames[165], "GLITCH");
    EXPECT_EQ(ItemNames[170], "Soft");
    EXPECT_EQ(ItemNames[218], "Soft");
    EXPECT_EQ(ItemNames[219], "haste");
    EXPECT_EQ(ItemNames[215], "Bio 2");
    for (std::size_t i = 0; i < MagicNames.size(); ++i) {
        // Comparing the two conditions checks both directions: every eighth entry (7, 15, 23 and
        // so on) is None, and no other entry is.
        EXPECT_EQ(MagicNames[i] == "None", i % 8 == 7) << "entry " << i;
    }
}

// Item bytes 200 to 255 hold the spells of levels 8 down to 1, seven a level; exactly these
// sixteen are spelled differently there than in the magic list.
TEST(NameLists, SpellsInTheItemListDifferOnlyWhereTheGameSpellsThemDifferently) {
    const std::set<std::pair<std::string, std::string>> expectedDifferences{
        {"Sight", "Sight "},   {"Fire2", "Fire 2"}, {"Ice2", "Ice 2"},
        {"Bolt2", "Bolt 2"},   {"Cure2", "Cure 2"}, {"Ice3", "Ice 3"},
        {"Bolt3", "Bolt 3"},   {"Cure3", "Cure 3"}, {"Fire3", "Fire 3"},
        {"Bio", "Bio 2"},      {"Aero2", "Aero 2"}, {"Haste", "haste"},
        {"Break2", "Break 2"}, {"Cure4", "Cure 4"}, {"Whirlwind", "White Wind"},
        {"Life2", "Life 2"},
    };
    std::set<std::pair<std::string, std::string>> differences;
    for (int level = 1; level <= 8; ++level) {
        // k stops at 6 to pass over the None that closes each group of eight in MagicNames; the
        // item list has no such gap.
        for (int k = 0; k < 7; ++k) {
            const std::string spell(MagicNames[static_cast<std::size_t>(8 * (level - 1) + k)]);
            // The levels run backwards here. Level 1, k = 5 pairs magic entry 5, "Sight", with
            // item 200 + 49 + 5 = 254, "Sight "; level 8 starts at item 200.
            const std::string item(ItemNames[static_cast<std::size_t>(200 + 7 * (8 - level) + k)]);
            if (spell != item) {
                differences.emplace(spell, item);
            }
        }
    }
    // Comparing whole sets fails on a new difference as well as on an expected one that has gone.
    EXPECT_EQ(differences, expectedDifferences);
}

TEST(Fixtures, SaveStatesOfEveryKindHaveTheirSizeAndFieldsLandAtTheirOffsets) {
    TempDir dir;
    for (const SaveStateKind kind : AllKinds()) {
        SaveStateImage image(kind);
        image.set(3, Field::Str, 77).set(2, Field::Exp, 9999999).setName(4, "Ingus");
        const std::string path = image.writeTo(dir.file("party" + ExtensionOf(kind)));
        const Bytes bytes = ReadFileBytes(path);
        // A wrong size stops the test here, before the bytes are indexed below.
        ASSERT_EQ(bytes.size(), SaveStateImage::SizeOf(kind));
        // A container state holds the RAM inside it, after its header and the sections before:
        // the samples are not compressed, so the RAM its codec finds is the file's own bytes there.
        const std::size_t base = image.fieldBase();
        if (RebuiltWhole(kind)) {
            const std::unique_ptr<RamContainer> state =
                LayoutOf(kind).parse(bytes, path, LayoutOf(kind));
            // Keeps the iterators built in the next check within the file's bytes.
            ASSERT_LE(base + state->ram().size(), bytes.size());
            EXPECT_TRUE(SameBytes(
                Bytes(state->ram().begin(), state->ram().end()),
                Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(base),
                      bytes.begin() + static_cast<std::ptrdiff_t>(base + state->ram().size()))));
        } else {
            // Kinds that are not rebuilt whole have no header to skip: their field offsets count
            // from the start of the file.
            EXPECT_EQ(base, 0u);
        }
        // FieldOffset does not include the container's header, so base is added. Str is one byte
        // wide, so 77 can be compared directly.
        EXPECT_EQ(bytes[base + static_cast<std::size_t>(FieldOffset(kind, Field::Str, 3))], 77);
        EXPECT_EQ(image.get(2, Field::Exp), 9999999u);
        EXPECT_EQ(bytes[base + static_cast<std::size_t>(FieldOffset(kind, Field::Name, 4))],
                  138 + 8);
    }
    const Bytes nesten = SaveStateImage(SaveStateKind::NESten).bytes();
    EXPECT_EQ(std::string(nesten.begin(), nesten.begin() + 4), "SNSS");
}

// One contract for a field, whatever lies beneath it: the file changed in place or an image in
// memory. A value its width cannot hold is refused on both, before any byte changes; the rest is
// written little-endian and read back as it was given.
TEST(FieldStore, OneRangeAndOneByteOrderOnTheFileAndOnAnImage) {
    const struct {
        Field field;
        // The largest value for one, two and three bytes, so each numeric width is tried.
        int largest;
    } widths[] = {{Field::Str, 255}, {Field::MaxHP, 65535}, {Field::Exp, 16777215}};
    TempDir dir;
    const SaveStateImage start(SaveStateKind::NESticle);
    const std::string path = start.writeTo(dir.file("party.st0"));
    Bytes image = start.bytes();
    FileFieldBytes file(path);
    // The span looks into image itself, so image must keep its size and stay alive while memory is
    // used.
    ImageFieldBytes memory{std::span<std::uint8_t>(image), "memory"};
    // Each store is paired with a way to fetch its present bytes. The file is read afresh from
    // disk while the store still exists, so a write has to have reached it by then.
    const std::pair<FieldBytes*, std::function<Bytes()>> stores[] = {
        {&file, [&] { return ReadFileBytes(path); }}, {&memory, [&] { return image; }}};
    for (const auto& [bytes, now] : stores) {
        // Starts afresh for each store but lives through all the widths, so it gathers the earlier
        // writes and also shows whether a later one disturbed them.
        SaveStateImage expected = start;
        for (const auto& width : widths) {
            // One step past each end of the range: for Str these are -1 and 256.
            for (const int refused : {-1, width.largest + 1}) {
                EXPECT_THROW(WriteField(*bytes, SaveStateKind::NESticle, width.field, 2, refused),
                             ERangeError)
                    << InfoOf(width.field).name << " = " << refused;
                EXPECT_TRUE(SameBytes(expected.bytes(), now())) << "no byte of a refused value";
            }
            // One below the largest makes the byte order visible: 65534 is stored as FE FF, while
            // 65535 would be FF FF in either order.
            WriteField(*bytes, SaveStateKind::NESticle, width.field, 2, width.largest - 1);
            expected.set(2, width.field, static_cast<std::uint32_t>(width.largest - 1));
            EXPECT_TRUE(SameBytes(expected.bytes(), now()));
            EXPECT_EQ(ReadField(*bytes, SaveStateKind::NESticle, width.field, 2),
                      width.largest - 1);
        }
    }
}
