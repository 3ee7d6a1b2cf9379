#pragma once

// The kind of a file named without the open dialog: on the command line, or dropped on the window.
// The user names it, or the file's name tells it by the pattern of exactly one kind.

#include "layout/SaveStateKind.h"
#include "savestate/Errors.h"
#include "savestate/RamContainer.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

// The kind could not be told: an unknown kind name, or a file name that matches the pattern of
// no kind or of several. Nothing has been read or written.
class EKindChoiceError : public EVelmoraError {
public:
    using EVelmoraError::EVelmoraError;
};

// A kind's short name, as its row names it ("nesten", "fceux"); letter case of a name looked up
// does not count.
std::string KindName(SaveStateKind kind);
std::optional<SaveStateKind> KindFromName(std::string_view name);

// Every kind's short name with its pattern, in the table's order: "nesten (*.ss*), ...".
std::string KindList();

// Whether the file name (its last component) matches a filter pattern such as "*.st*"; letter
// case does not count, as in the dialogs of the systems the oldest emulators ran on.
bool MatchesPattern(std::string_view fileName, std::string_view pattern);

// The kind named, or else the one kind whose pattern the file name matches. Where several match
// ("save.state" matches "*.st*" and "*.state*"), only a state of today's emulators is told by its
// first bytes, given by firstBytes and asked only where the name does not tell; the kinds of the
// oldest emulators are never guessed from what a file holds. howToName ends a refusal with what
// the user can do ("name one with --kind"). ChooseKind (layout/FileReads.h) reads a file's.
SaveStateKind ChooseKindWith(const std::string& fileName, std::optional<std::string_view> kindName,
                             std::string_view howToName, const std::function<Bytes()>& firstBytes);

// The same for a file handed over as bytes (a browser's file): its first bytes are given.
SaveStateKind ChooseKindOfBytes(const std::string& fileName, const Bytes& firstBytes,
                                std::optional<std::string_view> kindName,
                                std::string_view howToName);
