#pragma once

// The words every face gives a field and the shape of the box that edits it: the window, the
// command-line tool and the page read them here, so that a refusal, a caption or a box's width
// is the same wherever the player meets it.

#include "layout/FieldTable.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct FieldWords {
    Field field;
    std::string_view label;   // beside its box: "Strength:"; "/" between the two HP boxes
    std::string_view caption; // in a message: "Character 2, Strength: …"
    int typingLimit;          // characters its box takes; 0 for a list or the row
    int loadStep;             // a page field's place among those a load shows; 0 for the party's
    int saveStep;             // and among those a save hands over; 0 for the party's
};

const FieldWords& WordsOf(Field field);

// The fields of a character page in the order a load shows them, and in the order a save hands
// them to the open state (the equipment goes in another order).
const std::vector<Field>& PageFieldsInLoadOrder();
const std::vector<Field>& PageFieldsInSaveOrder();
// The party's fields that a page edits, in the order it shows them.
const std::vector<Field>& PartyBoxFields();

// Whether a field is one of a level's magic points, which every face shows in one table.
bool IsMagicPoints(Field field);

// A text put where it belongs, as messages and lists name a field: "Character 2, Strength: '300'
// is out of range (0 to 255)" for a refusal, "Character 2, Strength: 11" for a value; "Money: …"
// for a field of the party.
std::string Placed(int character, Field field, std::string_view text);

// What the window and the page ask before unsaved edits are let go; %1 stands for the file.
inline constexpr std::string_view SaveChangesQuestion = "Save changes to %1?";
