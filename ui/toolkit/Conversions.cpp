/*
 * Parses a whole string into an int with one index that moves forward through it. After leading
 * spaces, a hexadecimal prefix decides between two digit loops. Both refuse the first character
 * that is not a digit, so trailing spaces fail too. Every failure goes through NotAnInteger, which
 * throws and never returns.
 */
#include "ui/toolkit/Conversions.h"

#include "savestate/Errors.h"

#include <cstdint>
#include <limits>

namespace {

[[noreturn]] void NotAnInteger(const QString& text) {
    throw EConvertError("'" + text.toStdString() + "' is not a valid integer value");
}

int HexDigit(QChar ch) {
    const char16_t c = ch.unicode();
    if (c >= u'0' && c <= u'9') {
        return c - u'0';
    }
    if (c >= u'a' && c <= u'f') {
        return c - u'a' + 10;
    }
    if (c >= u'A' && c <= u'F') {
        return c - u'A' + 10;
    }
    return -1;
}

bool IsDecimalDigit(QChar ch) {
    return ch.unicode() >= u'0' && ch.unicode() <= u'9';
}

// The length of a hexadecimal prefix at i: "$", "x", "X", "0x" or "0X"; 0 for none.
qsizetype HexPrefix(const QString& text, qsizetype i) {
    if (i < text.size() && (text[i] == u'$' || text[i] == u'x' || text[i] == u'X')) {
        return 1;
    }
    if (i + 1 < text.size() && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X')) {
        return 2;
    }
    return 0;
}

} // namespace

int StrToInt(const QString& text) {
    qsizetype i = 0;
    while (i < text.size() && text[i] == u' ') {
        ++i;
    }
    if (const qsizetype prefix = HexPrefix(text, i)) {
        i += prefix;
        const qsizetype digits = text.size() - i;
        if (digits < 1 || digits > 8) {
            NotAnInteger(text);
        }
        std::uint32_t pattern = 0;
        for (; i < text.size(); ++i) {
            const int digit = HexDigit(text[i]);
            if (digit < 0) {
                NotAnInteger(text);
            }
            pattern = (pattern << 4) | static_cast<std::uint32_t>(digit);
        }
        // Eight digits fill all 32 bits, so the top bit becomes the sign: "$7FFFFFFF" gives
        // 2147483647 and "$FFFFFFFF" gives -1.
        return static_cast<int>(static_cast<std::int32_t>(pattern));
    }
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    if (i >= text.size()) {
        NotAnInteger(text);
    }
    std::int64_t value = 0;
    for (; i < text.size(); ++i) {
        if (!IsDecimalDigit(text[i])) {
            NotAnInteger(text);
        }
        value = value * 10 + (text[i].unicode() - u'0');
        // One past the largest int is let through because the sign is not applied yet:
        // "-2147483648" reaches 2147483648 here. Checking after each digit also keeps the 64-bit
        // value from overflowing, however long the text.
        if (value > std::int64_t{std::numeric_limits<int>::max()} + 1) {
            NotAnInteger(text);
        }
    }
    value = negative ? -value : value;
    // Refuses 2147483648 without a minus, which the looser limit in the loop let pass.
    if (value > std::numeric_limits<int>::max() || value < std::numeric_limits<int>::min()) {
        NotAnInteger(text);
    }
    return static_cast<int>(value);
}
