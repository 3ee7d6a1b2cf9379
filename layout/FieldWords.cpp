/*
 * Keeps one table with the words, typing limit and load and save steps of the fields that boxes
 * edit, and answers lookups from it. Static assertions hold the table against FieldTable and check
 * both step columns while compiling, so a bad row stops the build. The page orders are worked out
 * from the step columns and the party's order from the row order, each once, at its first use.
 * Placed builds the text of messages and falls back on FieldTable's name for a field without a
 * row.
 */
#include "layout/FieldWords.h"

#include <algorithm>
#include <array>
#include <iterator>

namespace {

using F = Field;

// clang-format off
constexpr FieldWords Words[] = {
    // field        label            caption              limit load save
    {F::Money,    "Money:",        "Money",                7,  0,  0},
    {F::Capacity, "Capacity:",     "Capacity",             3,  0,  0},
    {F::JobsList, "Jobs List:",    "Jobs List",            3,  0,  0},
    {F::Name,     "Name:",         "Name",                 6,  1,  1},
    {F::Job,      "Job:",          "Job",                  0,  2,  2},
    {F::Level,    "Level:",        "Level",                2,  3,  3},
    {F::Exp,      "EXP:",          "EXP",                  7,  4,  4},
    {F::CurHP,    "HP:",           "current HP",           4,  5,  5},
    {F::MaxHP,    "/",             "maximum HP",           4,  6,  6},
    {F::Skill,    "Skill:",        "Skill",                2,  7,  7},
    {F::Str,      "Strength:",     "Strength",             2,  8,  8},
    {F::Agi,      "Agility:",      "Agility",              2,  9,  9},
    {F::Vit,      "Vitality:",     "Vitality",             2, 10, 10},
    {F::Int,      "Intelligence:", "Intelligence",         2, 11, 11},
    {F::Spi,      "Spirit:",       "Spirit",               2, 12, 12},
    {F::Row,      "Row:",          "Row",                  0, 13, 13},
    {F::RHand,    "RHand:",        "RHand",                0, 14, 14},
    {F::LHand,    "LHand:",        "LHand",                0, 15, 15},
    {F::RHandNum, "Number:",       "RHand Number",         1, 16, 19},
    {F::LHandNum, "Number:",       "LHand Number",         1, 17, 20},
    {F::Head,     "Head:",         "Head",                 0, 18, 17},
    {F::Body,     "Body:",         "Body",                 0, 19, 16},
    {F::Misc,     "Misc:",         "Misc",                 0, 20, 18},
    {F::Lv1CurMP, "Lv. 1:",        "Lv. 1 current MP",     2, 21, 21},
    {F::Lv1MaxMP, "Lv. 1:",        "Lv. 1 maximum MP",     2, 22, 22},
    {F::Lv2CurMP, "Lv. 2:",        "Lv. 2 current MP",     2, 23, 23},
    {F::Lv2MaxMP, "Lv. 2:",        "Lv. 2 maximum MP",     2, 24, 24},
    {F::Lv3CurMP, "Lv. 3:",        "Lv. 3 current MP",     2, 25, 25},
    {F::Lv3MaxMP, "Lv. 3:",        "Lv. 3 maximum MP",     2, 26, 26},
    {F::Lv4CurMP, "Lv. 4:",        "Lv. 4 current MP",     2, 27, 27},
    {F::Lv4MaxMP, "Lv. 4:",        "Lv. 4 maximum MP",     2, 28, 28},
    {F::Lv5CurMP, "Lv. 5:",        "Lv. 5 current MP",     2, 29, 29},
    {F::Lv5MaxMP, "Lv. 5:",        "Lv. 5 maximum MP",     2, 30, 30},
    {F::Lv6CurMP, "Lv. 6:",        "Lv. 6 current MP",     2, 31, 31},
    {F::Lv6MaxMP, "Lv. 6:",        "Lv. 6 maximum MP",     2, 32, 32},
    {F::Lv7CurMP, "Lv. 7:",        "Lv. 7 current MP",     2, 33, 33},
    {F::Lv7MaxMP, "Lv. 7:",        "Lv. 7 maximum MP",     2, 34, 34},
    {F::Lv8CurMP, "Lv. 8:",        "Lv. 8 current MP",     2, 35, 35},
    {F::Lv8MaxMP, "Lv. 8:",        "Lv. 8 maximum MP",     2, 36, 36},
};
// clang-format on

// Status is written by Restore Status alone, so no box edits it and no page shows it.
constexpr bool EditedByABox(Field field) {
    return field != Field::Status;
}

// Exactly one row, not at least one: of two rows for a field the lookups would see the first
// alone.
constexpr bool HasWords(Field field) {
    return std::count_if(std::begin(Words), std::end(Words),
                         [field](const FieldWords& w) { return w.field == field; }) == 1;
}

// Walks FieldTable rather than the rows, so that a field added there without a row here stops the
// build unless EditedByABox exempts it.
static_assert(std::all_of(FieldTable.begin(), FieldTable.end(),
                          [](const FieldInfo& info) {
                              return HasWords(info.field) || !EditedByABox(info.field);
                          }),
              "every field a box edits has its words, once");

// Every step from 1 to the number of page fields, once each.
constexpr bool IsOrder(int FieldWords::*step) {
    // Zero marks a party field, which has no step on a character page; 36 of the 39 rows are
    // nonzero, so the steps wanted are 1 to 36.
    const auto pageFields = std::count_if(std::begin(Words), std::end(Words),
                                          [=](const FieldWords& w) { return w.*step != 0; });
    // Finding each of the n numbers once uses up the n nonzero rows, so gaps, repeats and steps
    // out of range all fail: with steps 1, 2 and 4, n is 3 and no row has 3.
    for (int wanted = 1; wanted <= pageFields; ++wanted) {
        if (std::count_if(std::begin(Words), std::end(Words),
                          [=](const FieldWords& w) { return w.*step == wanted; }) != 1) {
            return false;
        }
    }
    return true;
}

static_assert(IsOrder(&FieldWords::loadStep), "the load steps are 1 to n, each once");
static_assert(IsOrder(&FieldWords::saveStep), "the save steps are 1 to n, each once");

// The step column is a parameter, so one routine serves both orders. The assertions above rule out
// equal steps, so the sort, which is not stable, still has one possible result. Load puts Head
// (18) before Body (19); save puts Body (16) before Head (17).
std::vector<Field> InOrder(int FieldWords::*step) {
    std::vector<FieldWords> words;
    std::copy_if(std::begin(Words), std::end(Words), std::back_inserter(words),
                 [step](const FieldWords& w) { return w.*step != 0; });
    std::sort(words.begin(), words.end(),
              [step](const FieldWords& a, const FieldWords& b) { return a.*step < b.*step; });
    std::vector<Field> fields;
    for (const FieldWords& w : words) {
        fields.push_back(w.field);
    }
    return fields;
}

} // namespace

// The words of the box that edits the field; none where no box does (Status).
const FieldWords* BoxWordsOf(Field field) {
    const auto found = std::find_if(std::begin(Words), std::end(Words),
                                    [field](const FieldWords& w) { return w.field == field; });
    return found == std::end(Words) ? nullptr : &*found;
}

// For callers that need a box: a field without a row is refused with ERangeError under its
// FieldTable name, where BoxWordsOf gives null.
const FieldWords& WordsOf(Field field) {
    if (const FieldWords* words = BoxWordsOf(field)) {
        return *words;
    }
    throw ERangeError("No box edits the field " + std::string(InfoOf(field).name));
}

const std::vector<Field>& PageFieldsInLoadOrder() {
    // Built at the first call and kept, so the returned reference stays valid and later calls sort
    // nothing.
    static const std::vector<Field> order = InOrder(&FieldWords::loadStep);
    return order;
}

const std::vector<Field>& PageFieldsInSaveOrder() {
    static const std::vector<Field> order = InOrder(&FieldWords::saveStep);
    return order;
}

const std::vector<Field>& PartyBoxFields() {
    static const std::vector<Field> fields = [] {
        std::vector<Field> party;
        // Row order decides the result: Money comes before Capacity here, although Capacity has
        // the lower offset.
        for (const FieldWords& w : Words) {
            if (InfoOf(w.field).region == Region::Party) {
                party.push_back(w.field);
            }
        }
        return party;
    }();
    return fields;
}

bool IsMagicPoints(Field field) {
    // Relies on Field listing the magic points in one unbroken run; a field put between them would
    // count as one too.
    return field >= Field::Lv1CurMP && field <= Field::Lv8MaxMP;
}

// A field no box edits (Status) is named by its name, so that a refusal of it keeps its reason.
std::string Placed(int character, Field field, std::string_view text) {
    const FieldWords* words = BoxWordsOf(field);
    const std::string caption(words != nullptr ? words->caption : InfoOf(field).name);
    // A party field belongs to no character, so the number passed is ignored: Money with the text
    // 500 gives "Money: 500".
    if (InfoOf(field).region == Region::Party) {
        return caption + ": " + std::string(text);
    }
    return "Character " + std::to_string(character) + ", " + caption + ": " + std::string(text);
}
