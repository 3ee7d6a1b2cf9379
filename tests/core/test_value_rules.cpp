/*
 * Checks how typed text becomes a stored number, list position, row or name, and how stored bytes
 * are shown again. Three tables of cases run through one parameterized test apiece, while two
 * plain tests cover field ranges, entries, rows and names. Conversions give a StoredValue, whose
 * outcome decides what else is looked at: value for Store, refusal for the exact words of a
 * message. The cases share no state, so their order does not matter.
 */
#include "fixtures/SaveStateBuilder.h"
#include "layout/ValueRules.h"

#include <gtest/gtest.h>
#include <optional>
#include <ostream>

using namespace fixtures;

namespace {

// --- the platform's text-to-integer conversion -------------------------------------------------

struct IntegerCase {
    const char* name;
    const char* text;
    std::optional<int> value; // none: not an integer
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// IntegerCase; without it a failing case would be printed as raw bytes.
void PrintTo(const IntegerCase& c, std::ostream* out) {
    *out << c.name << " ('" << c.text << "')";
}

class TextToInteger : public ::testing::TestWithParam<IntegerCase> {};

} // namespace

TEST_P(TextToInteger, FollowsThePlatformsSyntax) {
    // Both sides are optionals: an empty one equals only another empty one, so a bad text that
    // came back as 0 would fail here.
    EXPECT_EQ(StrToInt(GetParam().text), GetParam().value) << GetParam().text;
}

// Hexadecimal is read as a 32-bit pattern and decimal as a signed number: $FFFFFFFF gives -1,
// while 2147483648, one above INT32_MAX, gives none. Spaces may lead but not follow, and a leading
// tab is refused. The names become test names, so they must be unique and hold just letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    ValueRules, TextToInteger,
    ::testing::Values(
        IntegerCase{"digit", "7", 7}, IntegerCase{"leading_spaces", "   7", 7},
        IntegerCase{"plus", "+7", 7}, IntegerCase{"minus", "-7", -7},
        IntegerCase{"leading_zeros", "007", 7}, IntegerCase{"dollar_hex", "$1F", 31},
        IntegerCase{"dollar_hex_lower", "$1f", 31}, IntegerCase{"x_hex", "x1F", 31},
        IntegerCase{"capital_x_hex", "X1F", 31}, IntegerCase{"zero_x_hex", "0x1F", 31},
        IntegerCase{"zero_capital_x_hex", "0X1f", 31}, IntegerCase{"space_then_hex", " $FF", 255},
        IntegerCase{"hex_pattern_of_minus_1", "$FFFFFFFF", -1},
        IntegerCase{"hex_pattern_of_the_lowest", "$80000000", INT32_MIN},
        IntegerCase{"largest", "2147483647", INT32_MAX},
        IntegerCase{"lowest", "-2147483648", INT32_MIN}, IntegerCase{"empty", "", std::nullopt},
        IntegerCase{"spaces_alone", "   ", std::nullopt},
        IntegerCase{"minus_alone", "-", std::nullopt}, IntegerCase{"plus_alone", "+", std::nullopt},
        IntegerCase{"space_after", "7 ", std::nullopt},
        IntegerCase{"letter_after", "7a", std::nullopt},
        IntegerCase{"exponent", "1e3", std::nullopt},
        IntegerCase{"tab_before", "\t7", std::nullopt},
        IntegerCase{"one_above_the_largest", "2147483648", std::nullopt},
        IntegerCase{"one_below_the_lowest", "-2147483649", std::nullopt},
        IntegerCase{"far_too_large", "99999999999999999999", std::nullopt},
        IntegerCase{"dollar_alone", "$", std::nullopt},
        IntegerCase{"zero_x_alone", "0x", std::nullopt},
        IntegerCase{"nine_hex_digits", "$123456789", std::nullopt},
        IntegerCase{"no_hex_digit", "$1G", std::nullopt},
        IntegerCase{"signed_hex", "-$1F", std::nullopt},
        IntegerCase{"arabic_indic_digit", "٣", std::nullopt}),
    [](const auto& test) { return std::string(test.param.name); });

// --- shown and stored numbers ------------------------------------------------------------------

namespace {

struct NumberCase {
    const char* name;
    Field field;
    const char* typed;
    std::optional<int> stored; // none: refused with the message
    const char* refusal;
};

void PrintTo(const NumberCase& c, std::ostream* out) {
    *out << c.name << " ('" << c.typed << "')";
}

class StoredNumbers : public ::testing::TestWithParam<NumberCase> {};

} // namespace

TEST_P(StoredNumbers, AreTheTypedNumberInItsFieldsRangeOrARefusal) {
    const NumberCase& c = GetParam();
    const StoredValue value = StoredNumber(c.field, c.typed);
    if (c.stored) {
        ASSERT_EQ(value.outcome, StoredValue::Outcome::Store) << value.refusal;
        EXPECT_EQ(value.value, *c.stored);
        // The way back is compared with the number's plain decimal form, not with the typed text:
        // $1F is stored as 31 and shown as 31, and level 256 is stored as 255 and shown as 256.
        EXPECT_EQ(ShownNumber(c.field, value.value), std::to_string(*StrToInt(c.typed)))
            << "shown again as typed";
    } else {
        ASSERT_EQ(value.outcome, StoredValue::Outcome::Refuse);
        EXPECT_EQ(value.refusal, c.refusal);
    }
}

// The cases sit on both sides of the limits. A level is stored one lower than shown, so 256
// becomes byte 255 and 257 is refused. $FFFFFFFF parses as -1 and fails on range, not on syntax,
// and the message quotes the text as typed.
INSTANTIATE_TEST_SUITE_P(
    ValueRules, StoredNumbers,
    ::testing::Values(
        NumberCase{"level_1_is_byte_0", Field::Level, "1", 0, ""},
        NumberCase{"level_256_is_byte_255", Field::Level, "256", 255, ""},
        NumberCase{"skill_1_is_byte_0", Field::Skill, "1", 0, ""},
        NumberCase{"str_space_then_7", Field::Str, " 7", 7, ""},
        NumberCase{"exp_hex", Field::Exp, "$1F", 31, ""},
        NumberCase{"exp_largest", Field::Exp, "16777215", 16777215, ""},
        NumberCase{"hp_largest", Field::MaxHP, "65535", 65535, ""},
        NumberCase{"hand_count_0", Field::LHandNum, "0", 0, ""},
        NumberCase{"money_largest", Field::Money, "16777215", 16777215, ""},
        NumberCase{"level_0", Field::Level, "0", std::nullopt, "'0' is out of range (1 to 256)"},
        NumberCase{"level_257", Field::Level, "257", std::nullopt,
                   "'257' is out of range (1 to 256)"},
        NumberCase{"str_300", Field::Str, "300", std::nullopt, "'300' is out of range (0 to 255)"},
        NumberCase{"str_minus_1", Field::Str, "-1", std::nullopt,
                   "'-1' is out of range (0 to 255)"},
        NumberCase{"spi_hex_minus_1", Field::Spi, "$FFFFFFFF", std::nullopt,
                   "'$FFFFFFFF' is out of range (0 to 255)"},
        NumberCase{"hp_65536", Field::CurHP, "65536", std::nullopt,
                   "'65536' is out of range (0 to 65535)"},
        NumberCase{"exp_16777216", Field::Exp, "16777216", std::nullopt,
                   "'16777216' is out of range (0 to 16777215)"},
        NumberCase{"empty", Field::Skill, "", std::nullopt, "'' is not a valid integer value"},
        NumberCase{"space_after", Field::Str, "7 ", std::nullopt,
                   "'7 ' is not a valid integer value"}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(ValueRules, TheRangeOfAFieldIsWhatItsWidthHolds) {
    for (const FieldInfo& info : FieldTable) {
        if (info.shown != Shown::Decimal && info.shown != Shown::PlusOne) {
            continue;
        }
        SCOPED_TRACE(std::string(info.name));
        const ValueRange range = ShownRange(info.field);
        const int shift = info.shown == Shown::PlusOne ? 1 : 0;
        EXPECT_EQ(range.lowest, shift);
        // One byte shown plus one gives (1 << 8) - 1 + 1 = 256; three bytes shown as they are give
        // (1 << 24) - 1 = 16777215. The shift is done in int, so the formula holds for widths up
        // to three bytes.
        EXPECT_EQ(range.highest, (1 << (8 * info.width)) - 1 + shift);
    }
    EXPECT_EQ(ShownNumber(Field::Level, 0), "1");
    EXPECT_EQ(ShownNumber(Field::Skill, 255), "256");
    EXPECT_EQ(ShownNumber(Field::Exp, 16777215), "16777215") << "eight digits, shown whole";
}

// --- list entries, rows and names --------------------------------------------------------------

namespace {

struct EntryCase {
    const char* name;
    Field field;
    const char* typed;
    // -1 where the text matches no entry.
    int position;
    // With an empty job text this alone separates Refuse (true) from Keep (false).
    bool selected;
    StoredValue::Outcome outcome;
    const char* refusal;
};

void PrintTo(const EntryCase& c, std::ostream* out) {
    *out << c.name;
}

class StoredEntries : public ::testing::TestWithParam<EntryCase> {};

} // namespace

TEST_P(StoredEntries, AreThePositionOfTheEntryOrKeepTheByteOrARefusal) {
    const EntryCase& c = GetParam();
    const StoredValue value = StoredEntry(c.field, c.typed, c.position, c.selected);
    EXPECT_EQ(value.outcome, c.outcome);
    if (c.outcome == StoredValue::Outcome::Store) {
        EXPECT_EQ(value.value, c.position);
    }
    // Compared for every outcome, so Store and Keep must come with an empty refusal.
    EXPECT_EQ(value.refusal, c.refusal);
}

// An empty text has three fates here: a job outside the list that was left alone keeps its byte, a
// job text that was cleared is refused, and an empty item box is refused even when not selected.
INSTANTIATE_TEST_SUITE_P(
    ValueRules, StoredEntries,
    ::testing::Values(
        EntryCase{"job_chosen", Field::Job, "Knight", 7, true, StoredValue::Outcome::Store, ""},
        EntryCase{"item_chosen", Field::Head, "Ribbon", 113, true, StoredValue::Outcome::Store, ""},
        EntryCase{"job_beyond_the_list_left_empty", Field::Job, "", -1, false,
                  StoredValue::Outcome::Keep, ""},
        EntryCase{"job_text_cleared", Field::Job, "", -1, true, StoredValue::Outcome::Refuse,
                  "'' is not an entry of the list"},
        EntryCase{"item_box_empty", Field::Misc, "", -1, false, StoredValue::Outcome::Refuse,
                  "'' is not an entry of the list"},
        EntryCase{"job_not_in_the_list", Field::Job, "Wizard", -1, false,
                  StoredValue::Outcome::Refuse,
                  "'Wizard' is not an entry of the list (did you mean Bard?)"}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(ValueRules, EntriesRowsAndNamesAsShownAndStored) {
    // The 22 jobs take positions 0 to 21, so a byte of 22 has no entry; the list for Body has 256
    // entries, one for each byte value.
    EXPECT_EQ(ShownEntry(Field::Job, 21), 21);
    EXPECT_EQ(ShownEntry(Field::Job, 22), -1) << "beyond the job list: no entry";
    EXPECT_EQ(ShownEntry(Field::RHand, 255), 255);
    EXPECT_EQ(EntriesOf(Field::Job).size(), 22u);
    EXPECT_EQ(EntriesOf(Field::Body).size(), 256u);

    EXPECT_EQ(StoredRow(true), FrontRowByte);
    EXPECT_EQ(StoredRow(false), BackRowByte);
    // These values catch a test of single bits: 1 and 2 share one bit with 3, and 255 has both of
    // its bits set, yet none of them shows the back row.
    for (const int stored : {0, 1, 2, 4, 255}) {
        EXPECT_FALSE(ShowsBackRow(stored)) << stored;
    }
    EXPECT_TRUE(ShowsBackRow(3));

    EXPECT_EQ(StoredName("Ab.cd", false).outcome, StoredValue::Outcome::Keep)
        << "an unedited name keeps its bytes, whatever it shows";
    // Six letters are the most a name can hold: Luneth fits, AilBCDE with seven does not.
    EXPECT_EQ(StoredName("Luneth", true).outcome, StoredValue::Outcome::Store);
    EXPECT_EQ(StoredName("Ab.cd", true).refusal, "the character '.' cannot be stored in a name");
    EXPECT_EQ(StoredName("AilBCDE", true).refusal, "'AilBCDE' is longer than 6 letters");
    // Shorter names are filled up with spaces to six: Orrin gets one, an empty name six.
    EXPECT_EQ(NameAsStored("Orrin"), "Orrin ");
    EXPECT_EQ(NameAsStored(""), "      ");
}
