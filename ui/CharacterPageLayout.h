#pragma once

// What a character page holds: its controls with their places, the order the keyboard visits
// them, and which field each editable control shows. Every page has the same controls; a
// control's name is its role followed by the page number, but for four labels.

#include "layout/FieldTable.h"

#include <QString>
#include <QStringList>
#include <span>
#include <vector>

enum class ControlKind { Label, Edit, JobBox, ItemBox, Button, Group, Radio };

struct PageControlLayout {
    const char* role;
    ControlKind kind;
    const char* caption;
    int left, top, width, height; // relative to the page, radio buttons to their group
    int typingLimit;              // edits only
};

std::span<const PageControlLayout> PageControls();

// The object name of a page control: "txtStr" on page 3 is "txtStr3".
QString PageControlName(const char* role, int page);

// The roles of the page's controls in keyboard order; the radio buttons follow their group.
QStringList PageTabOrder(int page);

// How a control shows its field.
enum class Shown {
    Text,      // the name, whole
    ListEntry, // the entry at the position of the stored byte
    Decimal,   // the number
    PlusOne,   // the number one above the stored byte
    Row,       // back row for 3, front row otherwise
};

struct FieldBinding {
    Field field;
    const char* role;
    Shown shown;
    const char* caption; // what the page calls the field, for messages: "RHand Number"
};

// The fields of a page in the order a load reads them, and a save writes them.
const std::vector<FieldBinding>& LoadSteps();
const std::vector<FieldBinding>& SaveSteps();
