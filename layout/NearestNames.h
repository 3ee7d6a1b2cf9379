#pragma once

// Names as a person types them, in a box of the window or the page or on a command line: letter
// case and a list's trailing blank do not count where that leaves one entry, and a name not found
// is answered with the nearest ones.

#include "layout/FieldTable.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The entry the typed name means: itself, or else the one entry that reads the same without
// regard to letter case and trailing blanks. None where there is none, or several.
std::optional<std::string_view> EntryMeant(std::string_view typed,
                                           std::span<const std::string_view> entries);

// The entries nearest to a name not found (fewest letters to add, drop or change, letter case
// aside), when they are near enough to be what was meant; at most three, each once.
std::vector<std::string_view> NearestEntries(std::string_view typed,
                                             std::span<const std::string_view> entries);

// " (did you mean Knight?)", " (did you mean Soft or Sight ?)", or "" where none is near.
std::string DidYouMean(std::string_view typed, std::span<const std::string_view> entries);

// The field of that name, letter case aside ("str" is Str); none for a name that is no field.
std::optional<Field> FieldNamed(std::string_view typed);
// The names of every field, in the table's order.
std::vector<std::string_view> FieldNames();

// "show, set, names": names as a message lists them.
std::string Listed(std::span<const std::string_view> names);
