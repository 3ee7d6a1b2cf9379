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

// How the editor shows a field's value to the user, and reads it back from what the user typed.
enum class Shown {
    Text,      // the name, whole
    ListEntry, // the entry of a name list at the position of the stored byte
    Decimal,   // the number
    PlusOne,   // the number one above the stored byte
    Row,       // back row for BackRowByte, front row otherwise
};

struct FieldInfo {
    Field field;
    std::string_view name;
    Region region;
    int offset; // within the party fields, or within the character's block
    int width;  // in bytes
    Encoding encoding;
    Shown shown;
};

// Every field the editor reads or writes, in the order of its bytes; the one source of offsets.
inline constexpr std::array<FieldInfo, 40> FieldTable{{
    {Field::Capacity, "Capacity", Region::Party, 0, 1, Encoding::Byte, Shown::Decimal},
    {Field::Money, "Money", Region::Party, 1, 3, Encoding::Triple, Shown::Decimal},
    {Field::JobsList, "JobsList", Region::Party, 6, 1, Encoding::Byte, Shown::Decimal},

    {Field::Job, "Job", Region::Character, 0, 1, Encoding::Byte, Shown::ListEntry},
    {Field::Level, "Level", Region::Character, 1, 1, Encoding::Byte, Shown::PlusOne},
    {Field::Status, "Status", Region::Character, 2, 1, Encoding::Byte, Shown::Decimal},
    {Field::Exp, "Exp", Region::Character, 3, 3, Encoding::Triple, Shown::Decimal},
    {Field::Name, "Name", Region::Character, 6, 6, Encoding::Text, Shown::Text},
    {Field::CurHP, "CurHP", Region::Character, 12, 2, Encoding::Word, Shown::Decimal},
    {Field::MaxHP, "MaxHP", Region::Character, 14, 2, Encoding::Word, Shown::Decimal},
    {Field::Skill, "Skill", Region::Character, 16, 1, Encoding::Byte, Shown::PlusOne},
    {Field::Str, "Str", Region::Character, 18, 1, Encoding::Byte, Shown::Decimal},
    {Field::Agi, "Agi", Region::Character, 19, 1, Encoding::Byte, Shown::Decimal},
    {Field::Vit, "Vit", Region::Character, 20, 1, Encoding::Byte, Shown::Decimal},
    {Field::Int, "Int", Region::Character, 21, 1, Encoding::Byte, Shown::Decimal},
    {Field::Spi, "Spi", Region::Character, 22, 1, Encoding::Byte, Shown::Decimal},
    {Field::Lv1CurMP, "Lv1CurMP", Region::Character, 48, 1, Encoding::Byte, Shown::Decimal},
    {Field::Lv1MaxMP, "Lv1MaxMP", Region::Character, 49, 1, Encoding::Byte, Shown::Decimal},
    {Field::Lv2CurMP, "Lv2CurMP", Region::Character, 50, 1, Encoding::Byte, Shown::Decimal},
    {Field::Lv2MaxMP, "Lv2MaxMP", Region::Character, 51, 1, Encoding::Byte, Shown::Decimal},
    {Field::Lv3CurMP, "Lv3CurMP", Region::Character, 52, 1, Encoding::Byte, Shown::Decimal},
    {Field::Lv3MaxMP, "Lv3MaxMP", Region::Character, 53, 1, Encoding::Byte, Shown::Decimal},
    {Field::Lv4CurMP, "Lv4CurMP", Region::Character, 54, 1, Encoding::Byte, Shown::Decimal},
    {Field::Lv4MaxMP, "Lv4MaxMP", Region::Character, 55, 1, Encoding::Byte, Shown::Decimal},
    {Field::Lv5CurMP, "Lv5CurMP", Region::Character, 56, 1, Encoding::Byte, Shown::Decimal},
    {Field::Lv5MaxMP, "Lv5MaxMP", Region::Character, 57, 1, Encoding::Byte, Shown::Decimal},
    {Field::Lv6CurMP, "Lv6CurMP", Region::Character, 58, 1, Encoding::Byte, Shown::Decimal},
    {Field::Lv6MaxMP, "Lv6MaxMP", Region::Character, 59, 1, Encoding::Byte, Shown::Decimal},
    {Field::Lv7CurMP, "Lv7CurMP", Region::Character, 60, 1, Encoding::Byte, Shown::Decimal},
    {Field::Lv7MaxMP, "Lv7MaxMP", Region::Character, 61, 1, Encoding::Byte, Shown::Decimal},
    {Field::Lv8CurMP, "Lv8CurMP", Region::Character, 62, 1, Encoding::Byte, Shown::Decimal},
    {Field::Lv8MaxMP, "Lv8MaxMP", Region::Character, 63, 1, Encoding::Byte, Shown::Decimal},

    {Field::Head, "Head", Region::Equipment, 0, 1, Encoding::Byte, Shown::ListEntry},
    {Field::Body, "Body", Region::Equipment, 1, 1, Encoding::Byte, Shown::ListEntry},
    {Field::Misc, "Misc", Region::Equipment, 2, 1, Encoding::Byte, Shown::ListEntry},
    {Field::RHand, "RHand", Region::Equipment, 3, 1, Encoding::Byte, Shown::ListEntry},
    {Field::RHandNum, "RHandNum", Region::Equipment, 4, 1, Encoding::Byte, Shown::Decimal},
    {Field::LHand, "LHand", Region::Equipment, 5, 1, Encoding::Byte, Shown::ListEntry},
    {Field::LHandNum, "LHandNum", Region::Equipment, 6, 1, Encoding::Byte, Shown::Decimal},
    {Field::Row, "Row", Region::Equipment, 15, 1, Encoding::Byte, Shown::Row},
}};

const FieldInfo& InfoOf(Field field);

// The absolute offset of the field's first byte. The character (1 to 4) is ignored for party
// fields and must be 1 to 4 for all others.
int FieldOffset(SaveStateKind kind, Field field, int character = 1);

// The spell-level magic fields: level 1 to 8, current or maximum points.
Field MagicPointsField(int level, bool maximum);
