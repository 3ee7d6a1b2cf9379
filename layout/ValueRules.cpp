/*
 * Turns stored field values into what a face shows, and what a user typed or picked into what may
 * be stored. Numbers pass through StrToInt and are then held against ShownRange, which follows
 * from the field's width and its shift by one; list entries are positions in the field's named
 * list; names are checked against the game's glyphs and width. The Stored functions answer with a
 * StoredValue: a value, a refusal with its message, or word to keep what is there. Nothing here
 * holds state or writes.
 */
#include "layout/ValueRules.h"

#include "layout/NameLists.h"
#include "layout/NearestNames.h"
#include "savestate/Errors.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <limits>

namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

bool IsDecimalDigit(char c) {
    return c >= '0' && c <= '9';
}

// The length of a hexadecimal prefix at i: "$", "x", "X", "0x" or "0X"; 0 for none.
std::size_t HexPrefix(std::string_view text, std::size_t i) {
    if (i < text.size() && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
        return 1;
    }
    if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        return 2;
    }
    return 0;
}

// Eight digits fill the 32 bits, so a ninth is refused rather than shifting the first one out. The
// bits are taken as a signed number: "FFFFFFFF" gives -1, "FF" gives 255. A prefix with no digits
// after it is refused too.
std::optional<int> HexPattern(std::string_view digits) {
    if (digits.empty() || digits.size() > 8) {
        return std::nullopt;
    }
    std::uint32_t pattern = 0;
    for (const char c : digits) {
        const int digit = HexDigit(c);
        if (digit < 0) {
            return std::nullopt;
        }
        pattern = (pattern << 4) | static_cast<std::uint32_t>(digit);
    }
    return static_cast<int>(static_cast<std::int32_t>(pattern));
}

std::optional<int> SignedDecimal(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) {
        return std::nullopt;
    }
    constexpr std::int64_t Largest = std::numeric_limits<int>::max();
    std::int64_t value = 0;
    for (const char c : text) {
        if (!IsDecimalDigit(c)) {
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
        // Checked at each digit, so a long text stops here before the 64-bit value can overflow.
        // One past the largest int is let through because -2147483648 needs it; without the minus
        // the check after the loop refuses it.
        if (value > Largest + 1) {
            return std::nullopt;
        }
    }
    value = negative ? -value : value;
    if (value > Largest || value < std::numeric_limits<int>::min()) {
        return std::nullopt;
    }
    return static_cast<int>(value);
}

std::string Quoted(std::string_view text) {
    return "'" + std::string(text) + "'";
}

// The largest unsigned number in the field's bytes: width 1 gives 255, width 2 gives 65535.
int LargestStored(const FieldInfo& info) {
    return static_cast<int>((std::int64_t{1} << (8 * info.width)) - 1);
}

} // namespace

// For a one-byte field shown plus one this is 1 to 256, otherwise 0 to 255.
ValueRange ShownRange(Field field) {
    const FieldInfo& info = InfoOf(field);
    const int shift = info.shown == Shown::PlusOne ? 1 : 0;
    return {shift, LargestStored(info) + shift};
}

// Only leading blanks are skipped; a trailing one makes the text invalid. A sign is read for
// decimals alone, so "-$10" is no number.
std::optional<int> StrToInt(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') {
        ++i;
    }
    if (const std::size_t prefix = HexPrefix(text, i)) {
        return HexPattern(text.substr(i + prefix));
    }
    return SignedDecimal(text.substr(i));
}

const NamedList& ListOf(Field field) {
    if (InfoOf(field).shown != Shown::ListEntry) {
        throw EListError("The field " + std::string(InfoOf(field).name) + " shows no list");
    }
    // Every list field but Job gets the second list.
    return NamedLists[field == Field::Job ? 0 : 1];
}

std::span<const std::string_view> EntriesOf(Field field) {
    return ListOf(field).entries;
}

std::string ShownNumber(Field field, int stored) {
    return std::to_string(InfoOf(field).shown == Shown::PlusOne ? stored + 1 : stored);
}

// -1 stands for no entry selected, when the stored byte lies beyond the list.
int ShownEntry(Field field, int stored) {
    return stored >= 0 && static_cast<std::size_t>(stored) < EntriesOf(field).size() ? stored : -1;
}

bool SameLetters(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        // tolower is undefined for a negative char, hence the casts.
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    });
}

bool ShowsBackRow(int stored) {
    return stored == BackRowByte;
}

std::string NameAsStored(std::string_view text) {
    std::string stored(text);
    // Pads with blanks but never cuts: a text over the width keeps its length, and StoredName is
    // what refuses it.
    stored.resize(std::max(stored.size(), static_cast<std::size_t>(InfoOf(Field::Name).width)),
                  ' ');
    return stored;
}

StoredValue StoredNumber(Field field, std::string_view typed) {
    const std::optional<int> shown = StrToInt(typed);
    if (!shown) {
        return StoredValue::Refused(Quoted(typed) + " is not a valid integer value");
    }
    const ValueRange range = ShownRange(field);
    if (*shown < range.lowest || *shown > range.highest) {
        return StoredValue::Refused(Quoted(typed) + " is out of range (" +
                                    std::to_string(range.lowest) + " to " +
                                    std::to_string(range.highest) + ")");
    }
    // The range was checked as shown, so taking one off cannot go below zero: "1" stores 0, "256"
    // stores 255.
    return StoredValue::Stored(InfoOf(field).shown == Shown::PlusOne ? *shown - 1 : *shown);
}

StoredValue StoredEntry(Field field, std::string_view typed, int position, bool selected) {
    const bool listShorterThanItsBytes =
        static_cast<int>(EntriesOf(field).size()) <= LargestStored(InfoOf(field));
    // A list shorter than its bytes can leave a stored value without an entry, shown as an empty
    // box. Leaving that box alone must keep the byte, not refuse the save.
    if (!selected && typed.empty() && listShorterThanItsBytes) {
        return StoredValue::Kept();
    }
    if (position < 0) {
        return StoredValue::Refused(Quoted(typed) + " is not an entry of the list" +
                                    (typed.empty() ? "" : DidYouMean(typed, EntriesOf(field))));
    }
    return StoredValue::Stored(position);
}

StoredValue StoredName(std::string_view typed, bool edited) {
    if (!edited) {
        return StoredValue::Kept();
    }
    const int width = InfoOf(Field::Name).width;
    const TextCheck check = CheckText(std::string(typed), width, GameGlyphs());
    // Asked before the length, so a text failing both is answered with its character.
    if (!check.uncodable.empty()) {
        return StoredValue::Refused("the character " + Quoted(check.uncodable.front()) +
                                    " cannot be stored in a name");
    }
    if (!check.fits) {
        return StoredValue::Refused(Quoted(typed) + " is longer than " + std::to_string(width) +
                                    " letters");
    }
    return StoredValue::Stored(0);
}

int StoredRow(bool front) {
    return front ? FrontRowByte : BackRowByte;
}
