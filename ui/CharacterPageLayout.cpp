/*
 * Holds the fixed description of a character page: where each control stands, the order in which
 * Tab visits them, and which control shows which field. The role, such as "txtStr", is the key
 * that ties the tables together and is the same on every page. CharacterPage reads the controls
 * from PageControls, names them through PageControlName and finds the control of a field through
 * RoleOf. The tables are constants, so the lookups are plain linear searches, and a check at
 * compile time keeps the field table in step with the control table.
 */
#include "ui/CharacterPageLayout.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <string_view>

namespace {

using K = ControlKind;

// clang-format off
constexpr PageControlLayout Controls[] = {
    {"lblName",          K::Label,   "Name:",          8,   8,   31,  13},
    {"txtName",          K::Edit,    "",               72,  8,   105, 19},
    {"cmdRestoreStatus", K::Button,  "",               216, 8,   145, 25},
    {"lblLevel",         K::Label,   "Level:",         8,   32,  29,  13},
    {"txtLevel",         K::Edit,    "",               72,  32,  105, 19},
    {"groRow",           K::Group,   "Row:",           216, 40,  145, 57},
    {"lblJob",           K::Label,   "Job:",           8,   56,  21,  13},
    {"cbJobs",           K::JobBox,  "Onion Kid",      72,  56,  113, 21},
    {"lblHP",            K::Label,   "HP:",            8,   80,  17,  13},
    {"txtCurHP",         K::Edit,    "",               72,  80,  57,  19},
    {"lblSlash",         K::Label,   "/",              136, 80,  4,   13},
    {"txtMaxHP",         K::Edit,    "",               144, 80,  57,  19},
    {"lblSkill",         K::Label,   "Skill:",         8,   104, 21,  13},
    {"txtSkill",         K::Edit,    "",               72,  104, 50,  19},
    {"lblWeapons",       K::Label,   "Weapons:",       216, 104, 49,  13},
    {"lblStr",           K::Label,   "Strength:",      8,   128, 46,  13},
    {"txtStr",           K::Edit,    "",               72,  128, 50,  19},
    {"lblRHand",         K::Label,   "RHand:",         216, 128, 36,  13},
    {"cbRHand",          K::ItemBox, "Nothing",        264, 128, 145, 21},
    {"lblAgi",           K::Label,   "Agility:",       8,   152, 33,  13},
    {"txtAgi",           K::Edit,    "",               72,  152, 50,  19},
    {"lblRHandNum",      K::Label,   "Number:",        216, 152, 41,  13},
    {"txtRHandNum",      K::Edit,    "",               264, 152, 121, 19},
    {"lblVit",           K::Label,   "Vitality:",      8,   176, 36,  13},
    {"txtVit",           K::Edit,    "",               72,  176, 50,  19},
    {"lblLHand",         K::Label,   "LHand:",         216, 176, 34,  13},
    {"cbLHand",          K::ItemBox, "Nothing",        264, 176, 145, 21},
    {"lblSpi",           K::Label,   "Spirit:",        8,   200, 28,  13},
    {"txtSpi",           K::Edit,    "",               72,  200, 50,  19},
    {"lblLHandNum",      K::Label,   "Number:",        216, 200, 41,  13},
    {"txtLHandNum",      K::Edit,    "",               264, 200, 121, 19},
    {"lblInt",           K::Label,   "Intelligence:",  8,   224, 59,  13},
    {"txtInt",           K::Edit,    "",               72,  224, 50,  19},
    {"lblHead",          K::Label,   "Head:",          216, 224, 29,  13},
    {"cbHead",           K::ItemBox, "Nothing",        264, 224, 145, 21},
    {"lblEXP",           K::Label,   "EXP:",           8,   248, 22,  13},
    {"txtEXP",           K::Edit,    "",               72,  248, 65,  19},
    {"lblBody",          K::Label,   "Body:",          216, 248, 28,  13},
    {"cbBody",           K::ItemBox, "Nothing",        264, 248, 145, 21},
    {"lblMisc",          K::Label,   "Misc:",          216, 272, 24,  13},
    {"cbMisc",           K::ItemBox, "Nothing",        264, 272, 145, 21},
    {"lblMagicHead",     K::Label,   "Magic:",         8,   296, 31,  13},
    {"lblLv1",           K::Label,   "Lv. 1:",         8,   320, 28,  13},
    {"txtLV1CurMP",      K::Edit,    "",               48,  320, 41,  21},
    {"txtLV1MaxMP",      K::Edit,    "",               96,  320, 41,  21},
    {"lblLv4",           K::Label,   "Lv. 4:",         144, 320, 28,  13},
    {"txtLV4CurMP",      K::Edit,    "",               176, 320, 41,  21},
    {"txtLV4MaxMP",      K::Edit,    "",               224, 320, 41,  21},
    {"lblLv7",           K::Label,   "Lv. 7:",         280, 320, 28,  13},
    {"txtLV7CurMP",      K::Edit,    "",               320, 320, 41,  21},
    {"txtLV7MaxMP",      K::Edit,    "",               368, 320, 41,  21},
    {"lblLv2",           K::Label,   "Lv. 2:",         8,   344, 28,  13},
    {"txtLV2CurMP",      K::Edit,    "",               48,  344, 41,  21},
    {"txtLV2MaxMP",      K::Edit,    "",               96,  344, 41,  21},
    {"lblLv5",           K::Label,   "Lv. 5:",         144, 344, 28,  13},
    {"txtLV5CurMP",      K::Edit,    "",               176, 344, 41,  21},
    {"txtLV5MaxMP",      K::Edit,    "",               224, 344, 41,  21},
    {"lblLv8",           K::Label,   "Lv. 8:",         280, 344, 28,  13},
    {"txtLV8CurMP",      K::Edit,    "",               320, 344, 41,  21},
    {"txtLV8MaxMP",      K::Edit,    "",               368, 344, 41,  21},
    {"txtLV6CurMP",      K::Edit,    "",               176, 367, 41,  21},
    {"txtLV6MaxMP",      K::Edit,    "",               224, 367, 41,  21},
    {"lblLv3",           K::Label,   "Lv. 3:",         8,   368, 28,  13},
    {"txtLV3CurMP",      K::Edit,    "",               48,  368, 41,  21},
    {"txtLV3MaxMP",      K::Edit,    "",               96,  368, 41,  21},
    {"lblLv6",           K::Label,   "Lv. 6:",         144, 368, 28,  13},
    {"optFront",         K::Radio,   "Front Row",      8,   16,  129, 17},
    {"optBack",          K::Radio,   "Back Row",       8,   32,  129, 17},
};

// Page 1 visits the sixteen magic edits in an order of its own: levels 1 to 3 first, then 7 and 8,
// then the maximums of 4 to 6 downwards and their current values back up. Each edit appears once;
// one left out here would be missing from the page's tab order.
constexpr const char* MagicTabOrderPage1[] = {
    "txtLV1CurMP", "txtLV1MaxMP", "txtLV2CurMP", "txtLV2MaxMP", "txtLV3MaxMP", "txtLV3CurMP",
    "txtLV7MaxMP", "txtLV8MaxMP", "txtLV8CurMP", "txtLV7CurMP", "txtLV4MaxMP", "txtLV5MaxMP",
    "txtLV6MaxMP", "txtLV6CurMP", "txtLV5CurMP", "txtLV4CurMP",
};

// The same sixteen edits for the other pages. Levels 1 to 3 and 7 to 8 alternate the side they
// start on, while 4 to 6 go down the current values and back up the maximums.
constexpr const char* MagicTabOrderOtherPages[] = {
    "txtLV1CurMP", "txtLV1MaxMP", "txtLV2MaxMP", "txtLV2CurMP", "txtLV3CurMP", "txtLV3MaxMP",
    "txtLV4CurMP", "txtLV5CurMP", "txtLV6CurMP", "txtLV6MaxMP", "txtLV5MaxMP", "txtLV4MaxMP",
    "txtLV7CurMP", "txtLV7MaxMP", "txtLV8MaxMP", "txtLV8CurMP",
};

// Page 1 lists its 21 controls outside the magic part in one piece. The two row buttons are not
// named here, because Append adds them after "groRow".
constexpr const char* TabOrderPage1[] = {
    "cmdRestoreStatus", "txtMaxHP", "txtStr", "txtAgi", "txtVit", "txtSpi", "txtEXP",
    "txtCurHP", "txtLevel", "cbJobs", "txtInt", "groRow", "txtSkill", "cbRHand", "cbLHand",
    "cbHead", "cbBody", "cbMisc", "txtLHandNum", "txtRHandNum", "txtName",
};

// Only the first eight roles for these pages; PageTabOrder adds the rest, so a role must not stand
// in both tables.
constexpr const char* TabOrderFirstPages2And3[] = {
    "txtMaxHP", "txtStr", "txtAgi", "txtVit", "txtEXP", "txtCurHP", "txtLevel", "txtName",
};

// The same eight roles as for pages 2 and 3, in another order. A role added to one of the two
// tables belongs in the other as well, or the pages would differ in what Tab reaches.
constexpr const char* TabOrderFirstPage4[] = {
    "txtName", "txtLevel", "txtCurHP", "txtStr", "txtMaxHP", "txtAgi", "txtVit", "txtEXP",
};

// Pages 2 to 4 go on alike after their first eight edits.
constexpr const char* TabOrderRestOfPages2To4[] = {
    "cbJobs", "txtSpi", "txtInt", "cmdRestoreStatus", "groRow", "txtSkill", "cbHead", "cbBody",
    "cbMisc", "txtLHandNum", "cbLHand", "txtRHandNum", "cbRHand",
};

// Which control of a page shows which field; the field's words, width and steps are its own.
constexpr FieldControl FieldControls[] = {
    {Field::Name,     "txtName"},     {Field::Job,      "cbJobs"},
    {Field::Level,    "txtLevel"},    {Field::Exp,      "txtEXP"},
    {Field::CurHP,    "txtCurHP"},    {Field::MaxHP,    "txtMaxHP"},
    {Field::Skill,    "txtSkill"},    {Field::Str,      "txtStr"},
    {Field::Agi,      "txtAgi"},      {Field::Vit,      "txtVit"},
    {Field::Int,      "txtInt"},      {Field::Spi,      "txtSpi"},
    {Field::Row,      "optFront"},    {Field::RHand,    "cbRHand"},
    {Field::LHand,    "cbLHand"},     {Field::RHandNum, "txtRHandNum"},
    {Field::LHandNum, "txtLHandNum"}, {Field::Head,     "cbHead"},
    {Field::Body,     "cbBody"},      {Field::Misc,     "cbMisc"},
    {Field::Lv1CurMP, "txtLV1CurMP"}, {Field::Lv1MaxMP, "txtLV1MaxMP"},
    {Field::Lv2CurMP, "txtLV2CurMP"}, {Field::Lv2MaxMP, "txtLV2MaxMP"},
    {Field::Lv3CurMP, "txtLV3CurMP"}, {Field::Lv3MaxMP, "txtLV3MaxMP"},
    {Field::Lv4CurMP, "txtLV4CurMP"}, {Field::Lv4MaxMP, "txtLV4MaxMP"},
    {Field::Lv5CurMP, "txtLV5CurMP"}, {Field::Lv5MaxMP, "txtLV5MaxMP"},
    {Field::Lv6CurMP, "txtLV6CurMP"}, {Field::Lv6MaxMP, "txtLV6MaxMP"},
    {Field::Lv7CurMP, "txtLV7CurMP"}, {Field::Lv7MaxMP, "txtLV7MaxMP"},
    {Field::Lv8CurMP, "txtLV8CurMP"}, {Field::Lv8MaxMP, "txtLV8MaxMP"},
};

// clang-format on

void Append(QStringList& order, std::span<const char* const> roles) {
    // The group box brings its two buttons along right behind it: "txtInt", "groRow", "txtSkill"
    // becomes "txtInt", "groRow", "optFront", "optBack", "txtSkill". The tables therefore must not
    // name the buttons themselves.
    for (const char* role : roles) {
        order << QString::fromLatin1(role);
        if (QLatin1String(role) == QLatin1String("groRow")) {
            order << QStringLiteral("optFront") << QStringLiteral("optBack");
        }
    }
}

} // namespace

// The span refers to a constant array that lives as long as the program, so a caller may keep it.
// Its order matters, as the controls are created in it and a group has to precede its radio
// buttons.
std::span<const PageControlLayout> PageControls() {
    return Controls;
}

// Gives the object name of a control, normally its role followed by the page number, as "txtStr"
// on page 2 becomes "txtStr2". These names are for the widgets only; the lookups within a page go
// by role.
QString PageControlName(const char* role, int page) {
    const QLatin1String name(role);
    const QString number = QString::number(page);
    // The four labels whose names do not follow the page number.
    if (name == QLatin1String("lblSlash")) {
        // The slash labels count in odd numbers: pages 1, 2, 3 and 4 give lblSlash1, lblSlash3,
        // lblSlash5 and lblSlash7.
        return QStringLiteral("lblSlash") + QString::number(2 * page - 1);
    }
    // Page 1 has no number here, while page 2 falls through to the usual form, lblLHandNum2.
    if (name == QLatin1String("lblLHandNum") && page == 1) {
        return QStringLiteral("lblLHandNum");
    }
    // Page 3 spells the word out; page 1, for one, keeps lblVit1.
    if (name == QLatin1String("lblVit") && page == 3) {
        return QStringLiteral("lblVitality3");
    }
    // Page 4 differs in its letter case and has no number, where page 1 gives lblEXP1.
    if (name == QLatin1String("lblEXP") && page == 4) {
        return QStringLiteral("lblExp");
    }
    return name + number;
}

// Returns roles, not object names, so a caller has to look them up by role or pass them through
// PageControlName. Every page gets 39 entries: 21 from the general tables, the 2 row buttons and
// the 16 magic edits.
QStringList PageTabOrder(int page) {
    QStringList order;
    if (page == 1) {
        Append(order, TabOrderPage1);
        Append(order, MagicTabOrderPage1);
        return order;
    }
    // Only pages 1 and 4 are tested for, so any other number takes the order of pages 2 and 3.
    if (page == 4) {
        Append(order, TabOrderFirstPage4);
    } else {
        Append(order, TabOrderFirstPages2And3);
    }
    Append(order, TabOrderRestOfPages2To4);
    Append(order, MagicTabOrderOtherPages);
    return order;
}

namespace {

// Comparing through string_view compares the characters; two const char pointers would compare
// addresses. It is constexpr so that the static_assert below can call it.
constexpr bool HasControl(std::string_view role) {
    return std::any_of(
        std::begin(Controls), std::end(Controls),
        [role](const PageControlLayout& c) { return std::string_view(c.role) == role; });
}

// A misspelt role in the field table stops the build here instead of giving a null control when a
// page is created. The check runs in one direction only: controls without a field, such as labels
// or "optBack", are allowed, and a field without a row shows itself at run time, when RoleOf
// throws.
static_assert(std::all_of(std::begin(FieldControls), std::end(FieldControls),
                          [](const FieldControl& f) { return HasControl(f.role); }),
              "every page field is shown by a control of the page");

} // namespace

std::span<const FieldControl> PageFieldControls() {
    return FieldControls;
}

// Finds the one control that stands for a field; for Field::Row that is "optFront", though two
// buttons show it. A field the table lacks raises ERangeError, so the result is never null.
const char* RoleOf(Field field) {
    for (const FieldControl& control : FieldControls) {
        if (control.field == field) {
            return control.role;
        }
    }
    throw ERangeError("No control of a page shows " + std::string(InfoOf(field).name));
}

// The reverse of RoleOf, but a role without a field is an ordinary answer here: "lblStr",
// "cmdRestoreStatus" and "optBack" give nullopt. CreateControl uses it to decide whether an edit
// gets a typing limit.
std::optional<Field> FieldOfRole(std::string_view role) {
    for (const FieldControl& control : FieldControls) {
        if (role == control.role) {
            return control.field;
        }
    }
    return std::nullopt;
}
