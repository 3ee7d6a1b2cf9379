#pragma once

// What show prints: the party and the four characters as the pages show them, as one JSON object
// or as one assignment a line in the form set takes.

#include "cli/Assignments.h"
#include "layout/OpenSaveState.h"

#include <nlohmann/json.hpp>
#include <ostream>
#include <vector>

using ShownJson = nlohmann::ordered_json;

// A field's value as show prints it in JSON, and as it prints it in a line.
ShownJson FieldJson(const OpenSaveState& state, int character, Field field);
std::string AsText(const ShownJson& value);

ShownJson PartyJson(const std::string& file, const OpenSaveState& state);
void PrintJson(const ShownJson& shown, std::ostream& out);
void PrintText(const ShownJson& shown, std::ostream& out);
// Only the fields named, in the order named: as lines, or as the same JSON with the other
// members left out.
void PrintFields(const ShownJson& shown, const std::vector<Target>& targets, bool json,
                 std::ostream& out);
