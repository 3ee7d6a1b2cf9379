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

// A field a page shows: the role of the control that shows it (how it is shown is the field's own,
// in the field table), the page's words for it in messages ("RHand Number"), and its step in the
// order a load reads the fields of a character and in the order a save writes them.
struct PageField {
    Field field;
    const char* role;
    const char* caption;
    int loadStep;
    int saveStep;
};

// The fields of a page in the order a load reads them, and a save writes them.
const std::vector<PageField>& LoadSteps();
const std::vector<PageField>& SaveSteps();
