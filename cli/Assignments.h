#pragma once

// What set is given: "2.Str=99", "party.Money=5000", one a word, one a line of standard input or
// of a list file, each the field it names and the value it gives as the pages would show it.

#include "layout/OpenSaveState.h"

#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

struct Target {
    int character;
    Field field;
};

// "party.Money" or "2.Str": a party field, or a field of character 1 to 4; refused
// (ERefusedValue) in the words of the assignment it stands in.
Target TargetOf(std::string_view target, std::string_view assignment);
// "party.Money", "2.Str": how the field is named in what vazode prints.
std::string TargetName(int character, Field field);

std::vector<ShownEdit> PlanOf(const std::vector<std::string>& assignments);

// One assignment a line, as show prints them; blank lines and lines that begin with # are
// skipped.
void ReadAssignments(std::istream& lines, std::vector<std::string>& assignments);
