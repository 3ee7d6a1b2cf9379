/*
 * Runs StrToInt over a table of texts, each paired with the integer it must give or with none
 * where it must throw. One test body serves both outcomes: a case with a value is compared and
 * returns early, and the others go on to check the exception and its exact wording.
 */
#include "savestate/Errors.h"
#include "ui/toolkit/Conversions.h"

#include <gtest/gtest.h>
#include <optional>

namespace {

struct IntegerCase {
    const char* text;
    std::optional<int> value; // none: not an integer
};

class TextToInteger : public ::testing::TestWithParam<IntegerCase> {};

} // namespace

TEST_P(TextToInteger, FollowsThePlatformsSyntax) {
    const IntegerCase& c = GetParam();
    // Decoding as UTF-8 matters for the last case, a digit outside ASCII that must be refused.
    const QString text = QString::fromUtf8(c.text);
    if (c.value) {
        EXPECT_EQ(StrToInt(text), *c.value) << c.text;
        return;
    }
    try {
        StrToInt(text);
        // Reached only when no exception came; without it a wrongly accepted text would pass
        // unnoticed.
        ADD_FAILURE() << "accepted '" << c.text << "'";
    } catch (const EConvertError& failure) {
        // The message quotes the input untrimmed, so "7 " must give "'7 ' is not a valid integer
        // value".
        EXPECT_EQ(std::string(failure.what()),
                  "'" + std::string(c.text) + "' is not a valid integer value");
    }
}

// Hexadecimal covers the full 32-bit pattern, so $FFFFFFFF gives -1, while decimal 2147483648 is
// out of range and refused. Leading spaces pass, but a tab or trailing space does not.
INSTANTIATE_TEST_SUITE_P(
    Conversions, TextToInteger,
    ::testing::Values(IntegerCase{"7", 7}, IntegerCase{"   7", 7}, IntegerCase{"+7", 7},
                      IntegerCase{"-7", -7}, IntegerCase{"007", 7}, IntegerCase{"$1F", 31},
                      IntegerCase{"$1f", 31}, IntegerCase{"x1F", 31}, IntegerCase{"X1F", 31},
                      IntegerCase{"0x1F", 31}, IntegerCase{"0X1f", 31}, IntegerCase{" $FF", 255},
                      IntegerCase{"$FFFFFFFF", -1}, IntegerCase{"$80000000", INT32_MIN},
                      IntegerCase{"2147483647", INT32_MAX}, IntegerCase{"-2147483648", INT32_MIN},
                      IntegerCase{"", std::nullopt}, IntegerCase{"   ", std::nullopt},
                      IntegerCase{"-", std::nullopt}, IntegerCase{"+", std::nullopt},
                      IntegerCase{"7 ", std::nullopt}, IntegerCase{"7a", std::nullopt},
                      IntegerCase{"1e3", std::nullopt}, IntegerCase{"\t7", std::nullopt},
                      IntegerCase{"2147483648", std::nullopt},
                      IntegerCase{"-2147483649", std::nullopt},
                      IntegerCase{"99999999999999999999", std::nullopt},
                      IntegerCase{"$", std::nullopt}, IntegerCase{"0x", std::nullopt},
                      IntegerCase{"$123456789", std::nullopt}, IntegerCase{"$1G", std::nullopt},
                      IntegerCase{"-$1F", std::nullopt}, IntegerCase{"٣", std::nullopt}));
