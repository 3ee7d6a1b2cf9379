#pragma once

// What a character page holds: its controls with their places, the order the keyboard visits
// them, and which field each editable control shows. Every page has the same controls; a
// control's name is its role followed by the page number, but for four labels.

#include "layout/FieldTable.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

enum class ControlKind { Label, Edit, JobBox, ItemBox, Button, Group, Radio };

struct PageControlLayout {
    const char* role;
    ControlKind kind;
    const char* caption;
    int left, top, width, height; // relative to the page, radio buttons to their group
};

std::span<const PageControlLayout> PageControls();

// The object name of a page control: "txtStr" on page 3 is "txtStr3".
QString PageControlName(const char* role, int page);

// The roles of the page's controls in keyboard order; the radio buttons follow their group.
QStringList PageTabOrder(int page);

// A field a page shows and the role of the control that shows it; how it is shown is the field's
// own (the field table), and its words, typing limit and steps too (FieldWords).
struct FieldControl {
    Field field;
    const char* role;
};

std::span<const FieldControl> PageFieldControls();
const char* RoleOf(Field field);
std::optional<Field> FieldOfRole(std::string_view role);
