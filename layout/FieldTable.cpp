/*
 * Looks up a field's row in the table and adds the kind's base offset, and the character's block
 * where there is one, to get an absolute offset.
 */
#include "layout/FieldTable.h"

#include "savestate/Errors.h"

#include <string>

const FieldInfo& InfoOf(Field field) {
    for (const FieldInfo& info : FieldTable) {
        if (info.field == field) {
            return info;
        }
    }
    throw ERangeError("Unknown field " + std::to_string(static_cast<int>(field)));
}

int FieldOffset(SaveStateKind kind, Field field, int character) {
    const KindLayout& layout = LayoutOf(kind);
    const FieldInfo& info = InfoOf(field);
    if (info.region == Region::Party) {
        return layout.partyBase + info.offset;
    }
    if (character < 1 || character > CharacterCount) {
        throw ERangeError::NoCharacter(std::to_string(character), CharacterCount);
    }
    const int base = info.region == Region::Character ? layout.characterBase : layout.equipmentBase;
    // Characters count from 1: the third one's block starts 2 * BlockSize after the base.
    return base + BlockSize * (character - 1) + info.offset;
}

Field MagicPointsField(int level, bool maximum) {
    if (level < 1 || level > 8) {
        throw ERangeError("Spell level " + std::to_string(level) + " does not exist (1 to 8)");
    }
    // Relies on the enum keeping current and maximum in pairs by level: level 3, maximum, is
    // Lv1CurMP + 4 + 1, Lv3MaxMP.
    const int index = static_cast<int>(Field::Lv1CurMP) + 2 * (level - 1) + (maximum ? 1 : 0);
    return static_cast<Field>(index);
}
