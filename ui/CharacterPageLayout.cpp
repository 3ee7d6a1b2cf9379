#include "ui/CharacterPageLayout.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <string_view>

namespace {

using K = ControlKind;

// clang-format off
constexpr PageControlLayout Controls[] = {
    {"lblName",          K::Label,   "Name:",          8,   8,   31,  13, 0},
    {"txtName",          K::Edit,    "",               72,  8,   105, 19, 6},
    {"cmdRestoreStatus", K::Button,  "Restore Status", 216, 8,   145, 25, 0},
    {"lblLevel",         K::Label,   "Level:",         8,   32,  29,  13, 0},
    {"txtLevel",         K::Edit,    "",               72,  32,  105, 19, 2},
    {"groRow",           K::Group,   "Row:",           216, 40,  145, 57, 0},
    {"lblJob",           K::Label,   "Job:",           8,   56,  21,  13, 0},
    {"cbJobs",           K::JobBox,  "Onion Kid",      72,  56,  113, 21, 0},
    {"lblHP",            K::Label,   "HP:",            8,   80,  17,  13, 0},
    {"txtCurHP",         K::Edit,    "",               72,  80,  57,  19, 4},
    {"lblSlash",         K::Label,   "/",              136, 80,  4,   13, 0},
    {"txtMaxHP",         K::Edit,    "",               144, 80,  57,  19, 4},
    {"lblSkill",         K::Label,   "Skill:",         8,   104, 21,  13, 0},
    {"txtSkill",         K::Edit,    "",               72,  104, 50,  19, 2},
    {"lblWeapons",       K::Label,   "Weapons:",       216, 104, 49,  13, 0},
    {"lblStr",           K::Label,   "Strength:",      8,   128, 46,  13, 0},
    {"txtStr",           K::Edit,    "",               72,  128, 50,  19, 2},
    {"lblRHand",         K::Label,   "RHand:",         216, 128, 36,  13, 0},
    {"cbRHand",          K::ItemBox, "Nothing",        264, 128, 145, 21, 0},
    {"lblAgi",           K::Label,   "Agility:",       8,   152, 33,  13, 0},
    {"txtAgi",           K::Edit,    "",               72,  152, 50,  19, 2},
    {"lblRHandNum",      K::Label,   "Number:",        216, 152, 41,  13, 0},
    {"txtRHandNum",      K::Edit,    "",               264, 152, 121, 19, 1},
    {"lblVit",           K::Label,   "Vitality:",      8,   176, 36,  13, 0},
    {"txtVit",           K::Edit,    "",               72,  176, 50,  19, 2},
    {"lblLHand",         K::Label,   "LHand:",         216, 176, 34,  13, 0},
    {"cbLHand",          K::ItemBox, "Nothing",        264, 176, 145, 21, 0},
    {"lblSpi",           K::Label,   "Spirit:",        8,   200, 28,  13, 0},
    {"txtSpi",           K::Edit,    "",               72,  200, 50,  19, 2},
    {"lblLHandNum",      K::Label,   "Number:",        216, 200, 41,  13, 0},
    {"txtLHandNum",      K::Edit,    "",               264, 200, 121, 19, 1},
    {"lblInt",           K::Label,   "Intelligence:",  8,   224, 59,  13, 0},
    {"txtInt",           K::Edit,    "",               72,  224, 50,  19, 2},
    {"lblHead",          K::Label,   "Head:",          216, 224, 29,  13, 0},
    {"cbHead",           K::ItemBox, "Nothing",        264, 224, 145, 21, 0},
    {"lblEXP",           K::Label,   "EXP:",           8,   248, 22,  13, 0},
    {"txtEXP",           K::Edit,    "",               72,  248, 65,  19, 7},
    {"lblBody",          K::Label,   "Body:",          216, 248, 28,  13, 0},
    {"cbBody",           K::ItemBox, "Nothing",        264, 248, 145, 21, 0},
    {"lblMisc",          K::Label,   "Misc:",          216, 272, 24,  13, 0},
    {"cbMisc",           K::ItemBox, "Nothing",        264, 272, 145, 21, 0},
    {"lblMagicHead",     K::Label,   "Magic:",         8,   296, 31,  13, 0},
    {"lblLv1",           K::Label,   "Lv. 1:",         8,   320, 28,  13, 0},
    {"txtLV1CurMP",      K::Edit,    "",               48,  320, 41,  21, 2},
    {"txtLV1MaxMP",      K::Edit,    "",               96,  320, 41,  21, 2},
    {"lblLv4",           K::Label,   "Lv. 4:",         144, 320, 28,  13, 0},
    {"txtLV4CurMP",      K::Edit,    "",               176, 320, 41,  21, 2},
    {"txtLV4MaxMP",      K::Edit,    "",               224, 320, 41,  21, 2},
    {"lblLv7",           K::Label,   "Lv. 7:",         280, 320, 28,  13, 0},
    {"txtLV7CurMP",      K::Edit,    "",               320, 320, 41,  21, 2},
    {"txtLV7MaxMP",      K::Edit,    "",               368, 320, 41,  21, 2},
    {"lblLv2",           K::Label,   "Lv. 2:",         8,   344, 28,  13, 0},
    {"txtLV2CurMP",      K::Edit,    "",               48,  344, 41,  21, 2},
    {"txtLV2MaxMP",      K::Edit,    "",               96,  344, 41,  21, 2},
    {"lblLv5",           K::Label,   "Lv. 5:",         144, 344, 28,  13, 0},
    {"txtLV5CurMP",      K::Edit,    "",               176, 344, 41,  21, 2},
    {"txtLV5MaxMP",      K::Edit,    "",               224, 344, 41,  21, 2},
    {"lblLv8",           K::Label,   "Lv. 8:",         280, 344, 28,  13, 0},
    {"txtLV8CurMP",      K::Edit,    "",               320, 344, 41,  21, 2},
    {"txtLV8MaxMP",      K::Edit,    "",               368, 344, 41,  21, 2},
    {"txtLV6CurMP",      K::Edit,    "",               176, 367, 41,  21, 2},
    {"txtLV6MaxMP",      K::Edit,    "",               224, 367, 41,  21, 2},
    {"lblLv3",           K::Label,   "Lv. 3:",         8,   368, 28,  13, 0},
    {"txtLV3CurMP",      K::Edit,    "",               48,  368, 41,  21, 2},
    {"txtLV3MaxMP",      K::Edit,    "",               96,  368, 41,  21, 2},
    {"lblLv6",           K::Label,   "Lv. 6:",         144, 368, 28,  13, 0},
    {"optFront",         K::Radio,   "Front Row",      8,   16,  129, 17, 0},
    {"optBack",          K::Radio,   "Back Row",       8,   32,  129, 17, 0},
};

constexpr const char* MagicTabOrderPage1[] = {
    "txtLV1CurMP", "txtLV1MaxMP", "txtLV2CurMP", "txtLV2MaxMP", "txtLV3MaxMP", "txtLV3CurMP",
    "txtLV7MaxMP", "txtLV8MaxMP", "txtLV8CurMP", "txtLV7CurMP", "txtLV4MaxMP", "txtLV5MaxMP",
    "txtLV6MaxMP", "txtLV6CurMP", "txtLV5CurMP", "txtLV4CurMP",
};

constexpr const char* MagicTabOrderOtherPages[] = {
    "txtLV1CurMP", "txtLV1MaxMP", "txtLV2MaxMP", "txtLV2CurMP", "txtLV3CurMP", "txtLV3MaxMP",
    "txtLV4CurMP", "txtLV5CurMP", "txtLV6CurMP", "txtLV6MaxMP", "txtLV5MaxMP", "txtLV4MaxMP",
    "txtLV7CurMP", "txtLV7MaxMP", "txtLV8MaxMP", "txtLV8CurMP",
};

constexpr const char* TabOrderPage1[] = {
    "cmdRestoreStatus", "txtMaxHP", "txtStr", "txtAgi", "txtVit", "txtSpi", "txtEXP",
    "txtCurHP", "txtLevel", "cbJobs", "txtInt", "groRow", "txtSkill", "cbRHand", "cbLHand",
    "cbHead", "cbBody", "cbMisc", "txtLHandNum", "txtRHandNum", "txtName",
};

constexpr const char* TabOrderFirstPages2And3[] = {
    "txtMaxHP", "txtStr", "txtAgi", "txtVit", "txtEXP", "txtCurHP", "txtLevel", "txtName",
};

constexpr const char* TabOrderFirstPage4[] = {
    "txtName", "txtLevel", "txtCurHP", "txtStr", "txtMaxHP", "txtAgi", "txtVit", "txtEXP",
};

// Pages 2 to 4 go on alike after their first eight edits.
constexpr const char* TabOrderRestOfPages2To4[] = {
    "cbJobs", "txtSpi", "txtInt", "cmdRestoreStatus", "groRow", "txtSkill", "cbHead", "cbBody",
    "cbMisc", "txtLHandNum", "cbLHand", "txtRHandNum", "cbRHand",
};

// Which control of a page shows which field, the words the page uses for it in messages, and
// its step in the order a load reads the fields and in the order a save writes them (a save
// writes the equipment in another order).
constexpr PageField PageFields[] = {
    // field         role            caption                load save
    {Field::Name,     "txtName",      "Name",                 1,  1},
    {Field::Job,      "cbJobs",       "Job",                  2,  2},
    {Field::Level,    "txtLevel",     "Level",                3,  3},
    {Field::Exp,      "txtEXP",       "EXP",                  4,  4},
    {Field::CurHP,    "txtCurHP",     "current HP",           5,  5},
    {Field::MaxHP,    "txtMaxHP",     "maximum HP",           6,  6},
    {Field::Skill,    "txtSkill",     "Skill",                7,  7},
    {Field::Str,      "txtStr",       "Strength",             8,  8},
    {Field::Agi,      "txtAgi",       "Agility",              9,  9},
    {Field::Vit,      "txtVit",       "Vitality",            10, 10},
    {Field::Int,      "txtInt",       "Intelligence",        11, 11},
    {Field::Spi,      "txtSpi",       "Spirit",              12, 12},
    {Field::Row,      "optFront",     "Row",                 13, 13},
    {Field::RHand,    "cbRHand",      "RHand",               14, 14},
    {Field::LHand,    "cbLHand",      "LHand",               15, 15},
    {Field::RHandNum, "txtRHandNum",  "RHand Number",        16, 19},
    {Field::LHandNum, "txtLHandNum",  "LHand Number",        17, 20},
    {Field::Head,     "cbHead",       "Head",                18, 17},
    {Field::Body,     "cbBody",       "Body",                19, 16},
    {Field::Misc,     "cbMisc",       "Misc",                20, 18},
    {Field::Lv1CurMP, "txtLV1CurMP",  "Lv. 1 current MP",    21, 21},
    {Field::Lv1MaxMP, "txtLV1MaxMP",  "Lv. 1 maximum MP",    22, 22},
    {Field::Lv2CurMP, "txtLV2CurMP",  "Lv. 2 current MP",    23, 23},
    {Field::Lv2MaxMP, "txtLV2MaxMP",  "Lv. 2 maximum MP",    24, 24},
    {Field::Lv3CurMP, "txtLV3CurMP",  "Lv. 3 current MP",    25, 25},
    {Field::Lv3MaxMP, "txtLV3MaxMP",  "Lv. 3 maximum MP",    26, 26},
    {Field::Lv4CurMP, "txtLV4CurMP",  "Lv. 4 current MP",    27, 27},
    {Field::Lv4MaxMP, "txtLV4MaxMP",  "Lv. 4 maximum MP",    28, 28},
    {Field::Lv5CurMP, "txtLV5CurMP",  "Lv. 5 current MP",    29, 29},
    {Field::Lv5MaxMP, "txtLV5MaxMP",  "Lv. 5 maximum MP",    30, 30},
    {Field::Lv6CurMP, "txtLV6CurMP",  "Lv. 6 current MP",    31, 31},
    {Field::Lv6MaxMP, "txtLV6MaxMP",  "Lv. 6 maximum MP",    32, 32},
    {Field::Lv7CurMP, "txtLV7CurMP",  "Lv. 7 current MP",    33, 33},
    {Field::Lv7MaxMP, "txtLV7MaxMP",  "Lv. 7 maximum MP",    34, 34},
    {Field::Lv8CurMP, "txtLV8CurMP",  "Lv. 8 current MP",    35, 35},
    {Field::Lv8MaxMP, "txtLV8MaxMP",  "Lv. 8 maximum MP",    36, 36},
};

// clang-format on

void Append(QStringList& order, std::span<const char* const> roles) {
    for (const char* role : roles) {
        order << QString::fromLatin1(role);
        if (QLatin1String(role) == QLatin1String("groRow")) {
            order << QStringLiteral("optFront") << QStringLiteral("optBack");
        }
    }
}

} // namespace

std::span<const PageControlLayout> PageControls() {
    return Controls;
}

QString PageControlName(const char* role, int page) {
    const QLatin1String name(role);
    const QString number = QString::number(page);
    // The four labels whose names do not follow the page number.
    if (name == QLatin1String("lblSlash")) {
        return QStringLiteral("lblSlash") + QString::number(2 * page - 1);
    }
    if (name == QLatin1String("lblLHandNum") && page == 1) {
        return QStringLiteral("lblLHandNum");
    }
    if (name == QLatin1String("lblVit") && page == 3) {
        return QStringLiteral("lblVitality3");
    }
    if (name == QLatin1String("lblEXP") && page == 4) {
        return QStringLiteral("lblExp");
    }
    return name + number;
}

QStringList PageTabOrder(int page) {
    QStringList order;
    if (page == 1) {
        Append(order, TabOrderPage1);
        Append(order, MagicTabOrderPage1);
        return order;
    }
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

constexpr bool HasControl(std::string_view role) {
    return std::any_of(
        std::begin(Controls), std::end(Controls),
        [role](const PageControlLayout& c) { return std::string_view(c.role) == role; });
}

// Every step from 1 to the number of rows, once each.
constexpr bool IsOrder(int PageField::*step) {
    const int count = static_cast<int>(std::size(PageFields));
    for (int wanted = 1; wanted <= count; ++wanted) {
        if (std::count_if(std::begin(PageFields), std::end(PageFields),
                          [=](const PageField& f) { return f.*step == wanted; }) != 1) {
            return false;
        }
    }
    return true;
}

static_assert(std::all_of(std::begin(PageFields), std::end(PageFields),
                          [](const PageField& f) { return HasControl(f.role); }),
              "every page field is shown by a control of the page");
static_assert(IsOrder(&PageField::loadStep), "the load steps are 1 to n, each once");
static_assert(IsOrder(&PageField::saveStep), "the save steps are 1 to n, each once");

std::vector<PageField> InOrder(int PageField::*step) {
    std::vector<PageField> steps(std::begin(PageFields), std::end(PageFields));
    std::sort(steps.begin(), steps.end(),
              [step](const PageField& a, const PageField& b) { return a.*step < b.*step; });
    return steps;
}

} // namespace

const std::vector<PageField>& LoadSteps() {
    static const std::vector<PageField> steps = InOrder(&PageField::loadStep);
    return steps;
}

const std::vector<PageField>& SaveSteps() {
    static const std::vector<PageField> steps = InOrder(&PageField::saveStep);
    return steps;
}
