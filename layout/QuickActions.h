#pragma once

// The one-click actions: each writes one value into one field of the save state and says so.
// Each has the caption of the button that runs it and the name of the command that runs it, the
// same in every face; Restore Status is one command that names its character.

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
    std::string_view caption; // of its button
    std::string_view command; // of vazode
    std::string_view about;   // what the command does, for its help
};

// clang-format off
inline constexpr std::array<QuickAction, 7> QuickActions{{
    {QuickActionId::MaxMoney, Field::Money, 1, 9999999, "Money has been maxed",
     "Max Money", "max-money", "set the party's money to 9999999"},
    {QuickActionId::MaxJobsList, Field::JobsList, 1, 255, "Jobs List has been maxed",
     "Max Jobs List", "max-jobs", "open every job of the jobs list"},
    {QuickActionId::MaxCapacity, Field::Capacity, 1, 255, "Capacity has been maxed",
     "Max Capacity", "max-capacity", "set the capacity to 255"},
    {QuickActionId::RestoreStatus1, Field::Status, 1, 0, "Character One Has Been Restored",
     "Restore Status", "restore-status", "clear a character's status"},
    {QuickActionId::RestoreStatus2, Field::Status, 2, 0, "Character Two Has Been Restored",
     "Restore Status", "restore-status", "clear a character's status"},
    {QuickActionId::RestoreStatus3, Field::Status, 3, 0, "Character Three Has Been Restored",
     "Restore Status", "restore-status", "clear a character's status"},
    {QuickActionId::RestoreStatus4, Field::Status, 4, 0, "Character Four Has Been Restored",
     "Restore Status", "restore-status", "clear a character's status"},
}};
// clang-format on

constexpr const QuickAction& QuickActionOf(QuickActionId id) {
    for (const QuickAction& action : QuickActions) {
        if (action.id == id) {
            return action;
        }
    }
    throw std::invalid_argument("no such quick action");
}

// Whether the action is one of a character's (its command names the character; its button stands
// on the character's page), not of the party's.
inline bool OfACharacter(const QuickAction& action) {
    return InfoOf(action.field).region != Region::Party;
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
