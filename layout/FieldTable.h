#pragma once

#include "layout/SaveStateKind.h"
#include "savestate/Errors.h"

#include <array>
#include <string_view>

enum class Field {
    // party
    Capacity,
    Money,
    JobsList,
    // character block
    Job,
    Level,
    Status,
    Exp,
    Name,
    CurHP,
    MaxHP,
    Skill,
    Str,
    Agi,
    Vit,
    Int,
    Spi,
    Lv1CurMP,
    Lv1MaxMP,
    Lv2CurMP,
    Lv2MaxMP,
    Lv3CurMP,
    Lv3MaxMP,
    Lv4CurMP,
    Lv4MaxMP,
    Lv5CurMP,
    Lv5MaxMP,
    Lv6CurMP,
    Lv6MaxMP,
    Lv7CurMP,
    Lv7MaxMP,
    Lv8CurMP,
    Lv8MaxMP,
    // equipment block
    Head,
    Body,
    Misc,
    RHand,
    RHandNum,
    LHand,
    LHandNum,
    Row,
};

enum class Region { Party, Character, Equipment };

// How the bytes of a field hold its value.
enum class Encoding {
    Byte,   // one unsigned byte
    Word,   // two bytes, little-endian
    Triple, // three bytes, little-endian
    Text,   // one glyph code per byte
};

struct FieldInfo {
    Field field;
    std::string_view name;
    Region region;
    int offset; // within the party fields, or within the character's block
    int width;  // in bytes
    Encoding encoding;
};

// Every field the editor reads or writes, in the order of its bytes; the one source of offsets.
inline constexpr std::array<FieldInfo, 40> FieldTable{{
    {Field::Capacity, "Capacity", Region::Party, 0, 1, Encoding::Byte},
    {Field::Money, "Money", Region::Party, 1, 3, Encoding::Triple},
    {Field::JobsList, "JobsList", Region::Party, 6, 1, Encoding::Byte},

    {Field::Job, "Job", Region::Character, 0, 1, Encoding::Byte},
    {Field::Level, "Level", Region::Character, 1, 1, Encoding::Byte},
    {Field::Status, "Status", Region::Character, 2, 1, Encoding::Byte},
    {Field::Exp, "Exp", Region::Character, 3, 3, Encoding::Triple},
    {Field::Name, "Name", Region::Character, 6, 6, Encoding::Text},
    {Field::CurHP, "CurHP", Region::Character, 12, 2, Encoding::Word},
    {Field::MaxHP, "MaxHP", Region::Character, 14, 2, Encoding::Word},
    {Field::Skill, "Skill", Region::Character, 16, 1, Encoding::Byte},
    {Field::Str, "Str", Region::Character, 18, 1, Encoding::Byte},
    {Field::Agi, "Agi", Region::Character, 19, 1, Encoding::Byte},
    {Field::Vit, "Vit", Region::Character, 20, 1, Encoding::Byte},
    {Field::Int, "Int", Region::Character, 21, 1, Encoding::Byte},
    {Field::Spi, "Spi", Region::Character, 22, 1, Encoding::Byte},
    {Field::Lv1CurMP, "Lv1CurMP", Region::Character, 48, 1, Encoding::Byte},
    {Field::Lv1MaxMP, "Lv1MaxMP", Region::Character, 49, 1, Encoding::Byte},
    {Field::Lv2CurMP, "Lv2CurMP", Region::Character, 50, 1, Encoding::Byte},
    {Field::Lv2MaxMP, "Lv2MaxMP", Region::Character, 51, 1, Encoding::Byte},
    {Field::Lv3CurMP, "Lv3CurMP", Region::Character, 52, 1, Encoding::Byte},
    {Field::Lv3MaxMP, "Lv3MaxMP", Region::Character, 53, 1, Encoding::Byte},
    {Field::Lv4CurMP, "Lv4CurMP", Region::Character, 54, 1, Encoding::Byte},
    {Field::Lv4MaxMP, "Lv4MaxMP", Region::Character, 55, 1, Encoding::Byte},
    {Field::Lv5CurMP, "Lv5CurMP", Region::Character, 56, 1, Encoding::Byte},
    {Field::Lv5MaxMP, "Lv5MaxMP", Region::Character, 57, 1, Encoding::Byte},
    {Field::Lv6CurMP, "Lv6CurMP", Region::Character, 58, 1, Encoding::Byte},
    {Field::Lv6MaxMP, "Lv6MaxMP", Region::Character, 59, 1, Encoding::Byte},
    {Field::Lv7CurMP, "Lv7CurMP", Region::Character, 60, 1, Encoding::Byte},
    {Field::Lv7MaxMP, "Lv7MaxMP", Region::Character, 61, 1, Encoding::Byte},
    {Field::Lv8CurMP, "Lv8CurMP", Region::Character, 62, 1, Encoding::Byte},
    {Field::Lv8MaxMP, "Lv8MaxMP", Region::Character, 63, 1, Encoding::Byte},

    {Field::Head, "Head", Region::Equipment, 0, 1, Encoding::Byte},
    {Field::Body, "Body", Region::Equipment, 1, 1, Encoding::Byte},
    {Field::Misc, "Misc", Region::Equipment, 2, 1, Encoding::Byte},
    {Field::RHand, "RHand", Region::Equipment, 3, 1, Encoding::Byte},
    {Field::RHandNum, "RHandNum", Region::Equipment, 4, 1, Encoding::Byte},
    {Field::LHand, "LHand", Region::Equipment, 5, 1, Encoding::Byte},
    {Field::LHandNum, "LHandNum", Region::Equipment, 6, 1, Encoding::Byte},
    {Field::Row, "Row", Region::Equipment, 15, 1, Encoding::Byte},
}};

const FieldInfo& InfoOf(Field field);

// The absolute offset of the field's first byte. The character (1 to 4) is ignored for party
// fields and must be 1 to 4 for all others.
int FieldOffset(SaveStateKind kind, Field field, int character = 1);

// The spell-level magic fields: level 1 to 8, current or maximum points.
Field MagicPointsField(int level, bool maximum);
