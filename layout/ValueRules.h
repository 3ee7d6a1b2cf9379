#pragma once

// The rules between a stored value and what the user sees and types: the shown text of a stored
// value, and the stored value of a typed text or the reason it cannot be stored. No widget takes
// part, so the windows and a command-line tool apply the same rules with the same words.

#include "layout/FieldTable.h"
#include "layout/NameLists.h"
#include "savestate/NameCodec.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>

// The row bytes the game knows; a load shows any other byte as the front row.
inline constexpr int FrontRowByte = 2;
inline constexpr int BackRowByte = 3;

struct ValueRange {
    int lowest, highest;
};

// The numbers a field can show: what its width in the field table holds, one higher for a
// value shown one above its byte.
ValueRange ShownRange(Field field);

// The platform's text-to-integer conversion: spaces first, then decimal digits with an optional
// sign, or a hexadecimal number after "$", "x" or "0x" (either case) taken as a 32-bit pattern.
// None for anything else.
std::optional<int> StrToInt(std::string_view text);

// The names of a list field's entries (the jobs, or the items), in the order of their bytes.
std::span<const std::string_view> EntriesOf(Field field);
// The named list a list field chooses from (EListError for a field that shows none).
const NamedList& ListOf(Field field);

// --- what a page shows for a stored value ----------------------------------------------------

// A number field as the page shows it: decimal, one above the byte for Level and Skill.
std::string ShownNumber(Field field, int stored);
// The position of the list entry a byte shows; -1 (no entry) for a byte beyond the list.
int ShownEntry(Field field, int stored);
bool ShowsBackRow(int stored);
// Whether two names are the same but for the case of their letters, as field names and rows are
// typed.
bool SameLetters(std::string_view a, std::string_view b);
// What the name field reads back as once text (of glyphs that have codes) is written into it.
std::string NameAsStored(std::string_view text);

// --- what Save stores for what a page shows --------------------------------------------------

struct StoredValue {
    enum class Outcome {
        Store,  // write value (for a name: the typed text)
        Keep,   // write nothing: the stored bytes stay as they are
        Refuse, // refused; refusal says why, in the user's words
    };
    Outcome outcome = Outcome::Store;
    int value = 0;
    std::string refusal;

    static StoredValue Stored(int value) { return {Outcome::Store, value, {}}; }
    static StoredValue Kept() { return {Outcome::Keep, 0, {}}; }
    static StoredValue Refused(std::string why) { return {Outcome::Refuse, 0, std::move(why)}; }
};

// A typed number, in the range of its field.
StoredValue StoredNumber(Field field, std::string_view typed);

// A list entry: position is that of the entry the box shows for the typed text (-1 for a text
// that is no entry); selected tells whether the box has an entry selected at all. A byte beyond
// a shorter list shows as an empty box; left empty, it stays stored.
StoredValue StoredEntry(Field field, std::string_view typed, int position, bool selected);

// A name: one that was not edited keeps its stored bytes (blanks the page shows and the
// two-letter glyph would not survive the round trip); an edited one must fit and have a glyph for
// every character.
StoredValue StoredName(std::string_view typed, bool edited);

int StoredRow(bool front);
