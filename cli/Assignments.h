#pragma once

// What set is given: "2.Str=99", "party.Money=5000", one a word, one a line of standard input or
// of a list file, each the field it names and the value it gives as the pages would show it.

#include "layout/OpenSaveState.h"

#include <cstddef>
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

// A list of assignments is a few hundred lines of some forty bytes: what reads as far longer is
// not one (a file given by mistake, a device that never ends) and is refused before it is read
// further. A line's bound is on its bytes before its '\n'.
inline constexpr std::size_t LongestAssignmentLine = 4 * 1024;
inline constexpr std::size_t LargestAssignmentList = 1024 * 1024;

// One assignment a line, as show prints them; blank lines and lines that begin with # are
// skipped. Refused (ERefusedValue) in words naming the source ("standard input") and the line:
// a line or a whole beyond the bounds, a NUL byte, a byte-order mark at the start.
void ReadAssignments(std::istream& lines, std::string_view source,
                     std::vector<std::string>& assignments);
// The same from a list file, a pipe or a FIFO: a folder or a file that cannot be opened or read
// fails (EFOpenError) saying why.
void ReadAssignmentList(const std::string& path, std::vector<std::string>& assignments);
