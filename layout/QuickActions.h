#pragma once

// The one-click actions: each writes one value into one field of the save state and says so.

#include "layout/FieldTable.h"

#include <array>
#include <stdexcept>
#include <string_view>

struct QuickAction {
    std::string_view button; // the control that runs it
    Field field;
    int character; // whose field; 1 for the party's
    int value;
    std::string_view message;
};

inline constexpr std::array<QuickAction, 7> QuickActions{{
    {"cmdMaxMoney", Field::Money, 1, 9999999, "Money has been maxed"},
    {"cmdMaxJobsList", Field::JobsList, 1, 255, "Jobs List has been maxed"},
    {"cmdMaxCapacity", Field::Capacity, 1, 255, "Capacity has been maxed"},
    {"cmdRestoreStatus1", Field::Status, 1, 0, "Character One Has Been Restored"},
    {"cmdRestoreStatus2", Field::Status, 2, 0, "Character Two Has Been Restored"},
    {"cmdRestoreStatus3", Field::Status, 3, 0, "Character Three Has Been Restored"},
    {"cmdRestoreStatus4", Field::Status, 4, 0, "Character Four Has Been Restored"},
}};

// The action a button runs. Evaluated where the compiler sees it, a button without a row does not
// compile.
constexpr const QuickAction& QuickActionOf(std::string_view button) {
    for (const QuickAction& action : QuickActions) {
        if (action.button == button) {
            return action;
        }
    }
    throw std::invalid_argument("no quick action for this button");
}
