#include "fixtures/SameBytes.h"
#include "fixtures/SaveStateBuilder.h"
#include "savestate/Functions.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <limits>
#include <new>
#include <ostream>
#include <string>
#include <vector>

using namespace fixtures;

namespace {

constexpr int NameOffset = 8;

// A small file with the six name bytes at NameOffset and background around them.
std::string FileWithName(const TempDir& dir, const Bytes& name) {
    Bytes bytes(24);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = SaveStateImage::BackgroundByte(i);
    }
    std::copy(name.begin(), name.end(), bytes.begin() + NameOffset);
    const std::string path = dir.file("name.st0");
    WriteFileBytes(path, bytes);
    return path;
}

Bytes NameBytes(const std::string& path) {
    const Bytes all = ReadFileBytes(path);
    return Bytes(all.begin() + NameOffset, all.begin() + NameOffset + 6);
}

std::string ReadName(const std::string& path) {
    std::string text = "unassigned";
    ReadTextAt(NameOffset, path, 6, Glyphs(), text);
    return text;
}

} // namespace

TEST(CharTable, HoldsTheGamesGlyphs) {
    const GlyphTable table = Glyphs();
    struct Range {
        int first, last;
        char firstGlyph; // consecutive characters from here, or ' ' for all blanks
    };
    for (const Range r : {Range{0, 127, ' '}, Range{128, 137, '0'}, Range{138, 163, 'A'},
                          Range{164, 189, 'a'}, Range{192, 204, ' '}, Range{207, 255, ' '}}) {
        for (int b = r.first; b <= r.last; ++b) {
            const char expected =
                r.firstGlyph == ' ' ? ' ' : static_cast<char>(r.firstGlyph + (b - r.first));
            EXPECT_EQ(table[static_cast<std::size_t>(b)], std::string(1, expected)) << "byte " << b;
        }
    }
    EXPECT_EQ(table[190], "!");
    EXPECT_EQ(table[191], "?");
    EXPECT_EQ(table[205], "il");
    EXPECT_EQ(table[206], "il");
}

struct NameReadCase {
    const char* name;
    Bytes stored;
    std::string text;
};

void PrintTo(const NameReadCase& c, std::ostream* out) {
    *out << c.name;
}

class NameRead : public ::testing::TestWithParam<NameReadCase> {};

TEST_P(NameRead, JoinsTheGlyphsOfTheSixBytes) {
    TempDir dir;
    EXPECT_EQ(ReadName(FileWithName(dir, GetParam().stored)), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Codec, NameRead,
    ::testing::Values(NameReadCase{"ABC_and_blanks", {138, 139, 140, 255, 255, 255}, "ABC   "},
                      NameReadCase{"two_letter_glyph", {138, 205, 139, 140, 141, 142}, "AilBCDE"},
                      NameReadCase{
                          "unused_bytes_are_blanks", {0, 127, 192, 204, 207, 254}, "      "},
                      NameReadCase{"digits_and_marks", {128, 137, 190, 191, 164, 189}, "09!?az"}),
    [](const auto& test) { return std::string(test.param.name); });

struct NameWriteCase {
    const char* name;
    std::string text;
    Bytes stored;
};

void PrintTo(const NameWriteCase& c, std::ostream* out) {
    *out << c.name;
}

class NameWrite : public ::testing::TestWithParam<NameWriteCase> {};

TEST_P(NameWrite, WritesOneCodePerCharacterFilledWithBlanks) {
    TempDir dir;
    const std::string path = FileWithName(dir, {1, 2, 3, 4, 5, 6});
    const Bytes before = ReadFileBytes(path);
    WriteTextAt(NameOffset, path, 6, GetParam().text, Glyphs());
    Bytes expected = before;
    std::copy(GetParam().stored.begin(), GetParam().stored.end(), expected.begin() + NameOffset);
    EXPECT_TRUE(SameBytes(expected, ReadFileBytes(path)));
}

INSTANTIATE_TEST_SUITE_P(
    Codec, NameWrite,
    ::testing::Values(NameWriteCase{"ABC_filled_up", "ABC", {138, 139, 140, 255, 255, 255}},
                      NameWriteCase{"ABC_with_blanks", "ABC   ", {138, 139, 140, 255, 255, 255}},
                      NameWriteCase{"empty_is_six_blanks", "", {255, 255, 255, 255, 255, 255}},
                      NameWriteCase{"two_letter_glyph_splits_and_drops_the_last",
                                    "AilBCDE",
                                    {138, 172, 175, 139, 140, 141}},
                      NameWriteCase{"cases_differ", "Aa", {138, 164, 255, 255, 255, 255}},
                      NameWriteCase{"digits_and_marks", "09!?Zz", {128, 137, 190, 191, 163, 189}}),
    [](const auto& test) { return std::string(test.param.name); });

// Reading a name and writing the shown text back: every byte comes back, except the ones the
// editor cannot tell apart from a blank (written as 255) and the two-letter glyph (which the
// writer spells as the letters i and l).
TEST(Codec, EveryByteRoundTripsOrIsKnownToBeLossy) {
    const GlyphTable table = Glyphs();
    TempDir dir;
    for (int b = 0; b < 256; ++b) {
        const std::string path =
            FileWithName(dir, {static_cast<std::uint8_t>(b), 138, 138, 138, 138, 138});
        std::string text;
        ReadTextAt(NameOffset, path, 6, table, text);
        WriteTextAt(NameOffset, path, 6, text, table);
        const Bytes stored = NameBytes(path);
        if (b == 205 || b == 206) {
            EXPECT_EQ(stored, (Bytes{172, 175, 138, 138, 138, 138})) << "byte " << b;
        } else if (table[static_cast<std::size_t>(b)] == " ") {
            EXPECT_EQ(stored[0], 255) << "byte " << b;
        } else {
            EXPECT_EQ(stored[0], b) << "byte " << b;
        }
    }
}

TEST(Codec, CountZeroReadsEmptyAndWritesNothing) {
    TempDir dir;
    const std::string path = FileWithName(dir, {138, 139, 140, 141, 142, 143});
    const Bytes before = ReadFileBytes(path);
    std::string text = "old";
    ReadTextAt(NameOffset, path, 0, Glyphs(), text);
    EXPECT_EQ(text, "");
    WriteTextAt(NameOffset, path, 0, "XYZ", Glyphs());
    EXPECT_NO_THROW(WriteTextAt(0, dir.file("missing.st0"), 0, "XYZ", Glyphs()));
    EXPECT_TRUE(SameBytes(before, ReadFileBytes(path)));
}

TEST(Codec, FailedReadKeepsTheCallersText) {
    TempDir dir;
    const std::string path = FileWithName(dir, {138, 139, 140, 141, 142, 143});
    std::string text = "kept";
    EXPECT_THROW(ReadTextAt(20, path, 6, Glyphs(), text), EReadError);
    EXPECT_EQ(text, "kept");
}

TEST(Codec, CharacterWithoutCodeIsRefusedBeforeAnyByte) {
    TempDir dir;
    const std::string path = FileWithName(dir, {138, 139, 140, 141, 142, 143});
    const Bytes before = ReadFileBytes(path);
    for (const std::string text : {"Ab.", "Ré", "A*", "AB-CD"}) {
        try {
            WriteTextAt(NameOffset, path, 6, text, Glyphs());
            ADD_FAILURE() << "accepted " << text;
        } catch (const EConvertError& failure) {
            EXPECT_NE(std::string(failure.what()).find("cannot be stored"), std::string::npos);
        }
    }
    EXPECT_TRUE(SameBytes(before, ReadFileBytes(path)));
}

struct NameCheckCase {
    const char* name;
    std::string text;
    bool fits;
    std::vector<std::string> uncodable;
};

void PrintTo(const NameCheckCase& c, std::ostream* out) {
    *out << c.name;
}

class NameCheck : public ::testing::TestWithParam<NameCheckCase> {};

TEST_P(NameCheck, TellsWhatCannotBeWritten) {
    const TextCheck check = CheckText(GetParam().text, 6, Glyphs());
    EXPECT_EQ(check.fits, GetParam().fits);
    EXPECT_EQ(check.uncodable, GetParam().uncodable);
    EXPECT_EQ(check.writable(), GetParam().fits && GetParam().uncodable.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Codec, NameCheck,
    ::testing::Values(NameCheckCase{"six_glyphs", "Luneth", true, {}},
                      NameCheckCase{"empty", "", true, {}},
                      NameCheckCase{"blanks_count", "Ab    ", true, {}},
                      NameCheckCase{"seven_is_too_long", "AilBCDE", false, {}},
                      NameCheckCase{"accent_is_one_character", "Rén", true, {"é"}},
                      NameCheckCase{"each_uncodable_once", "A.B.-", true, {".", "-"}},
                      NameCheckCase{"too_long_and_uncodable", "Refia.x", false, {"."}}),
    [](const auto& test) { return std::string(test.param.name); });

// No caller passes a count beyond the longest game text; a larger one is refused before any
// byte, and never turns into an allocation the size of the count.
TEST(Codec, ACountBeyondTheLongestTextIsRefusedBeforeAnyByte) {
    TempDir dir;
    Bytes bytes(64, 7);
    const std::string path = dir.file("long.st0");
    WriteFileBytes(path, bytes);
    for (const int count : {MaxTextCount + 1, std::numeric_limits<int>::max()}) {
        SCOPED_TRACE(count);
        EXPECT_THROW(WriteTextAt(0, path, count, "ABC", Glyphs()), ERangeError);
        std::string text = "kept";
        EXPECT_THROW(ReadTextAt(0, path, count, Glyphs(), text), ERangeError);
        EXPECT_EQ(text, "kept");
    }
    EXPECT_TRUE(SameBytes(bytes, ReadFileBytes(path)));
    WriteTextAt(0, path, MaxTextCount, "ABC", Glyphs());
    std::string text;
    ReadTextAt(0, path, MaxTextCount, Glyphs(), text);
    EXPECT_EQ(text, "ABC" + std::string(MaxTextCount - 3, ' '));
}

// A pasted text of many distinct characters without a code is checked in time proportional to
// its length: 80,000 of them took seconds when each was compared with all found before.
namespace {

std::string Utf8(char32_t point) {
    const auto low6 = [point](int shift) {
        return static_cast<char>(0x80 | ((point >> shift) & 0x3F));
    };
    if (point < 0x800) {
        return {static_cast<char>(0xC0 | (point >> 6)), low6(0)};
    }
    if (point < 0x10000) {
        return {static_cast<char>(0xE0 | (point >> 12)), low6(6), low6(0)};
    }
    return {static_cast<char>(0xF0 | (point >> 18)), low6(12), low6(6), low6(0)};
}

// Distinct characters without a glyph, each twice in a row: each is to be reported once.
struct UncodableText {
    std::string text;
    std::vector<std::string> distinct;
};

UncodableText MakeUncodableText(std::size_t distinct) {
    UncodableText made;
    for (char32_t point = 0x100; made.distinct.size() < distinct; ++point) {
        if (point >= 0xD800 && point <= 0xDFFF) {
            continue;
        }
        const std::string ch = Utf8(point);
        made.text += ch + ch;
        made.distinct.push_back(ch);
    }
    return made;
}

// The address sanitizer brings its own operator new, and checks that delete matches it.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool AllocationsCounted = false;
#else
constexpr bool AllocationsCounted = true;
#endif

// Counted on this thread only, and only inside CountAllocations, so other tests are untouched.
thread_local bool countingAllocations = false;
thread_local std::size_t allocationCalls = 0;
thread_local std::size_t allocatedBytes = 0;

struct Allocations {
    std::size_t calls = 0, bytes = 0;
};

template <typename Work> Allocations CountAllocations(Work work) {
    allocationCalls = allocatedBytes = 0;
    countingAllocations = true;
    work();
    countingAllocations = false;
    return {allocationCalls, allocatedBytes};
}

} // namespace

#if !defined(__SANITIZE_ADDRESS__)
void* operator new(std::size_t size) {
    if (countingAllocations) {
        ++allocationCalls;
        allocatedBytes += size;
    }
    if (void* block = std::malloc(size == 0 ? 1 : size)) {
        return block;
    }
    throw std::bad_alloc();
}

// Not inlined: where GCC sees this free() beside the new it pairs with, it takes it for a
// mismatch.
[[gnu::noinline]] void operator delete(void* block) noexcept {
    std::free(block);
}

[[gnu::noinline]] void operator delete(void* block, std::size_t) noexcept {
    std::free(block);
}
#endif

// What a check allocates tells its work without a clock that machine load could stretch: one
// that copies the rest of the text, or what it has seen so far, at each character allocates in
// proportion to the square of the length. Four times the text may take up to five times as much,
// for the steps by which containers grow. Its time, n against 4n, is a figure of bench/.
TEST(Codec, CheckingATextIsLinearInItsLength) {
    const GlyphTable table = Glyphs();
    const UncodableText small = MakeUncodableText(20000);
    const UncodableText large = MakeUncodableText(80000);
    TextCheck smallCheck, largeCheck;
    const Allocations forSmall =
        CountAllocations([&] { smallCheck = CheckText(small.text, 6, table); });
    const Allocations forLarge =
        CountAllocations([&] { largeCheck = CheckText(large.text, 6, table); });
    EXPECT_EQ(smallCheck.uncodable, small.distinct) << "each once, in order of appearance";
    EXPECT_EQ(largeCheck.uncodable, large.distinct) << "each once, in order of appearance";
    EXPECT_FALSE(largeCheck.fits);
    if (!AllocationsCounted) {
        GTEST_SKIP() << "allocations are not counted under the address sanitizer";
    }
    EXPECT_GT(forSmall.calls, 0u) << "the count saw nothing";
    EXPECT_LE(forLarge.calls, 5 * forSmall.calls) << forSmall.calls << " for the short text";
    EXPECT_LE(forLarge.bytes, 5 * forSmall.bytes) << forSmall.bytes << " for the short text";
}
