// The value rules and the name codec on any text: a name they store encodes into glyph codes that
// decode to what the page then shows, a number they store is one the field holds and shows as a
// text that stores the same number again, and nothing they are given ends in anything but a value
// or a refusal.

#include "Require.h"
#include "layout/FieldTable.h"
#include "layout/ValueRules.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void CheckName(const std::string& text) {
    const StoredValue stored = StoredName(text, true);
    const TextCheck check = CheckText(text, 6, GameGlyphs());
    Require((stored.outcome == StoredValue::Outcome::Store) == check.writable());
    std::string joined;
    for (const std::string& character : SplitCharacters(text)) {
        joined += character;
    }
    Require(joined == text);
    if (stored.outcome != StoredValue::Outcome::Store) {
        return;
    }
    const std::vector<int> codes = EncodeText(text, 6, GameGlyphs());
    Require(codes.size() == 6);
    Bytes bytes;
    for (const int code : codes) {
        Require(code >= 0 && code <= 255);
        bytes.push_back(static_cast<std::uint8_t>(code));
    }
    Require(DecodeText(bytes, GameGlyphs()) == NameAsStored(text));
}

void CheckNumber(const FieldInfo& info, const std::string& text) {
    const StoredValue stored = StoredNumber(info.field, text);
    if (stored.outcome != StoredValue::Outcome::Store) {
        Require(stored.outcome == StoredValue::Outcome::Refuse && !stored.refusal.empty());
        return;
    }
    Require(stored.value >= 0 && stored.value < (1LL << (8 * info.width)));
    const StoredValue again = StoredNumber(info.field, ShownNumber(info.field, stored.value));
    Require(again.outcome == StoredValue::Outcome::Store && again.value == stored.value);
}

void CheckEntry(const FieldInfo& info, const std::string& text) {
    const auto entries = EntriesOf(info.field);
    int position = -1;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i] == text) {
            position = static_cast<int>(i);
            break;
        }
    }
    for (const bool selected : {false, true}) {
        const StoredValue stored = StoredEntry(info.field, text, position, selected);
        if (stored.outcome == StoredValue::Outcome::Store) {
            Require(stored.value >= 0 && stored.value <= 255);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    static_cast<void>(StrToInt(text));
    CheckName(text);
    for (const FieldInfo& info : FieldTable) {
        if (info.shown == Shown::Decimal || info.shown == Shown::PlusOne) {
            CheckNumber(info, text);
        } else if (info.field == Field::Job || info.field == Field::Head) {
            CheckEntry(info, text); // the other places of equipment share Head's list
        }
    }
    return 0;
}
