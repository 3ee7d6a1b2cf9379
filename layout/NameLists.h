#pragma once

#include <array>
#include <span>
#include <string_view>

// The game's names, each list in the order of the byte the save state stores: the position of a
// job or item name is its byte. Texts are exactly the game's, blanks and letter case included.

inline constexpr std::array<std::string_view, 22> JobNames{
    "Onion Kid", "Fighter",  "Monk",         "White Wizard", "Black Wizard", "Red Wizard",
    "Hunter",    "Knight",   "Thief",        "Scholar",      "Geomancer",    "Dragoon",
    "Viking",    "Master",   "Magic Knight", "Conjurer",     "Bard",         "Warlock",
    "Shaman",    "Summoner", "Sage",         "Ninja",
};

// "GLITCH" (87, 165) and "Soft" (170, 218) stand twice; a byte is its position, never its text.
// clang-format off
inline constexpr std::array<std::string_view, 256> ItemNames{
    /*   0 */ "Nothing", "Kaiser Claw", "Catclaw", "Dragon Claw", "Elven Claw", "Hell Claw", "Nunchuck", "Tonfa Nunchucks",
    /*   8 */ "3Part Nunchucks", "Mithril Rod", "Flame Rod", "Ice Rod", "Light Rod", "Ultimate Rod", "Staff", "Burning Staff",
    /*  16 */ "Freezing Staff", "Shining Staff", "Golem Staff", "Rune Staff", "Eldest Staff", "Hammer", "Thor's Hammer", "Battle Axe",
    /*  24 */ "Great Axe", "Morning Star", "Thunder Spear", "Wind Spear", "Blood Spear", "Holy Spear", "Knife", "Dagger",
    /*  32 */ "Mithril Knife", "M. Gauche", "Orialcon", "Air Knife", "Long Sword", "Wight Slayer", "Shiny Sword", "Mithril Sword",
    /*  40 */ "Serpent Sword", "Ice Blade", "Tyrving Sword", "Salamand Sword", "King Sword", "Tomahawk Axe", "Ancient Sword", "Ashura",
    /*  48 */ "Blood Sword", "Defender", "Triton Hammer", "Kotetsu", "Kiku", "Break Blade", "Excalibur", "Masamune",
    /*  56 */ "Ragnorak", "Onion Sword", "Flame Book", "Ice Book", "Inferno Book", "Light Book", "Illumina Book", "Boomerang",
    /*  64 */ "Full Moon", "Shuriken", "Blizzard Book", "Giyaman", "Earth Bell", "Rune Bell", "Madora Harp", "Dream Harp",
    /*  72 */ "Lamia Harp", "Loki Harp", "Bow", "Great Bow", "Killer Bow", "Rune Bow", "Yoichi Bow", "Wooden Arrow",
    /*  80 */ "Holy Arrow", "Iron Arrow", "Bolt Arrow", "Fire Arrow", "Ice Arrow", "Medusa Arrow", "Yoichi Arrow", "GLITCH",
    /*  88 */ "Leather Shield", "Onion Shield", "Mithril Shield", "Ice Shield", "Hero Shield", "Demon Shield", "Diamond Shield", "Aegis Shield",
    /*  96 */ "Genji Shield", "Crystal Shield", "Leather Hat", "Onion Helm", "Mithril Helm", "Carapace", "Ice Helm", "Head Band",
    /* 104 */ "Scholar Hat", "Dark Hood", "Chakra", "Viking Helm", "Dragon Helm", "Feather Hat", "Diamond Helm", "Genji Helm",
    /* 112 */ "Crystal Helm", "Ribbon", "Cloth Tunic", "Leather Tunic", "Onion Armor", "Mithril Armor", "Carapace Armor", "Ice Armor",
    /* 120 */ "Flame Armor", "Kenpo", "Dark Suit", "Wizard Tunic", "Viking Armour", "Black Belt", "Knight Armour", "Dragon Armor",
    /* 128 */ "Bard Tunic", "Scholar Tunic", "Gaia Tunic", "Demon Armor", "Diamond Armor", "Reflect Armor", "White Robe", "Black Robe",
    /* 136 */ "Genji Armor", "Crystal Armor", "Rusted Armor", "Copper Ring", "Onion Gauntlet", "Mithril Gauntlet", "Mithril Ring", "Thief Gauntlet",
    /* 144 */ "Gauntlet", "Power Ring", "Rune Ring", "Diamond Ring", "Diamond Gauntlet", "Protect Ring", "Genji Gauntlet", "Crystal Gauntlet",
    /* 152 */ "Magic Key", "Carrot", "Horn", "Eye", "Time Gear", "Eureka Key", "Wind Fang", "Fire Fang",
    /* 160 */ "Water Fang", "Earth Fang", "Lute Fang", "Sylx Key", "Midget Bread", "GLITCH", "Potion", "Hi Potion",
    /* 168 */ "Elixir", "Fenix Down", "Soft", "Maiden's Kiss", "Echo Herb", "Luck Mallet", "Eyedrop", "Antidote",
    /* 176 */ "Otter Head", "Bomb Shard", "South Wind", "Zeus' Rage", "Right Arm of Bomb", "North Wind", "God's Rage", "Earth Drum",
    /* 184 */ "Lamia Scale", "God's Wine", "Turtle Shell", "Devil's Sigh", "Black Hole", "Dark Scent", "Lilith Kiss", "Imp's Yawn",
    /* 192 */ "Split Shell", "Paralyzer", "Mute Charm", "Pillow", "Bomb Head", "Barrier", "Chocobo's Rage", "White Scent",
    /* 200 */ "Flare", "Death", "Meteo", "White Wind", "Life 2", "Holy", "Bahamut", "Quake",
    /* 208 */ "Break 2", "Drain", "Cure 4", "Heal", "Wall", "Leviathan", "Fire 3", "Bio 2",
    /* 216 */ "Warp", "Aero 2", "Soft", "haste", "Odin", "Bolt 3", "Kill", "Erase",
    /* 224 */ "Cure 3", "Life", "Safe", "Titan", "Break", "Ice 3", "Shade", "Libra",
    /* 232 */ "Confuse", "Mute", "Ifrit", "Fire 2", "Ice 2", "Bolt 2", "Cure 2", "Exit",
    /* 240 */ "Wash", "Ramuh", "Bolt", "Venom", "Blind", "Aero", "Toad", "Mini",
    /* 248 */ "Shiva", "Fire", "Ice", "Sleep", "Cure", "Pure", "Sight ", "Chocobo",
};
// clang-format on

// Eight spells a level, levels 1 to 8, each level ending in "None". Not tied to any stored byte.
inline constexpr std::array<std::string_view, 64> MagicNames{
    "Fire",  "Ice",    "Sleep", "Cure",      "Pure",    "Sight", "Chocobo",   "None",
    "Bolt",  "Venom",  "Blind", "Aero",      "Toad",    "Mini",  "Shiva",     "None",
    "Fire2", "Ice2",   "Bolt2", "Cure2",     "Exit",    "Wash",  "Ramuh",     "None",
    "Break", "Ice3",   "Shade", "Libra",     "Confuse", "Mute",  "Ifrit",     "None",
    "Bolt3", "Kill",   "Erase", "Cure3",     "Life",    "Safe",  "Titan",     "None",
    "Fire3", "Bio",    "Warp",  "Aero2",     "Soft",    "Haste", "Odin",      "None",
    "Quake", "Break2", "Drain", "Cure4",     "Heal",    "Wall",  "Leviathan", "None",
    "Flare", "Death",  "Meteo", "Whirlwind", "Life2",   "Holy",  "Bahamut",   "None",
};

// Counts the closing "None" as a place, so a level is seven named spells and one empty choice.
// With a position counted from 0, position / 8 + 1 is the level and position % 8 the place within
// it: "Cure3" stands at 35, which gives level 5 and place 3, the fourth of its row. "None" is at
// place 7 of each level, and as its text stands eight times, a search by name finds the one at
// position 7 whatever the level. A change of this number needs the rows of the table regrouped to
// match.
inline constexpr int SpellsPerLevel = 8;
// Derived from the table, so that a level added there is counted here too: 64 names / 8 a level =
// 8 levels. The division drops a remainder: a table of 60 names would give 7 levels and leave its
// last four names outside them, so the table must grow by whole rows of eight. It goes by the
// declared size of the array, not by the names written in it, and so does not notice a missing
// name. The cast makes the unsigned size an int before dividing, which keeps the arithmetic
// signed.
inline constexpr int SpellLevels = static_cast<int>(MagicNames.size()) / SpellsPerLevel;

// The lists every face shows and names: as vazode names it, as a list box is titled, and its
// entries, in the order vazode's names prints them.
struct NamedList {
    std::string_view name;
    std::string_view title;
    std::span<const std::string_view> entries;
    bool byLevel =
        false; // eight a level, tied to no stored byte; else an entry's place is its byte
};

inline constexpr std::array<NamedList, 3> NamedLists{{
    {"jobs", "Jobs", JobNames},
    {"items", "Items", ItemNames},
    {"spells", "Spells", MagicNames, true},
}};
