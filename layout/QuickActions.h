#pragma once

// The one-click actions: each writes one value into one field of the save state and says so.
// They are named by what they do; which button or command runs one is the face's own business.

#include "layout/FieldTable.h"

#include <array>
#include <stdexcept>
#include <string_view>

enum class QuickActionId {
    MaxMoney,
    MaxJobsList,
    MaxCapacity,
    RestoreStatus1,
    RestoreStatus2,
    RestoreStatus3,
    RestoreStatus4,
};

struct QuickAction {
    QuickActionId id;
    Field field;
    int character; // whose field; 1 for the party's
    int value;
    std::string_view message;
};

inline constexpr std::array<QuickAction, 7> QuickActions{{
    {QuickActionId::MaxMoney, Field::Money, 1, 9999999, "Money has been maxed"},
    {QuickActionId::MaxJobsList, Field::JobsList, 1, 255, "Jobs List has been maxed"},
    {QuickActionId::MaxCapacity, Field::Capacity, 1, 255, "Capacity has been maxed"},
    {QuickActionId::RestoreStatus1, Field::Status, 1, 0, "Character One Has Been Restored"},
    {QuickActionId::RestoreStatus2, Field::Status, 2, 0, "Character Two Has Been Restored"},
    {QuickActionId::RestoreStatus3, Field::Status, 3, 0, "Character Three Has Been Restored"},
    {QuickActionId::RestoreStatus4, Field::Status, 4, 0, "Character Four Has Been Restored"},
}};

constexpr const QuickAction& QuickActionOf(QuickActionId id) {
    for (const QuickAction& action : QuickActions) {
        if (action.id == id) {
            return action;
        }
    }
    throw std::invalid_argument("no such quick action");
}

// Restore Status of character 1 to 4.
constexpr const QuickAction& RestoreStatusOf(int character) {
    for (const QuickAction& action : QuickActions) {
        if (action.field == Field::Status && action.character == character) {
            return action;
        }
    }
    throw std::invalid_argument("no character of that number");
}
