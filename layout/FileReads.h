#pragma once

// The reads of the machine's files that the open save state and the faces make: a state read
// whole or field by field, one version of it, and its kind told from its first bytes. The page's
// core has no files and has none of these.

#include "layout/Party.h"
#include "layout/SaveStateKind.h"
#include "savestate/Bytes.h"
#include "savestate/RamContainer.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

// A container state as a load read it: the file's bytes, and the state taken apart.
struct LoadedContainer {
    Bytes file;
    std::unique_ptr<RamContainer> state;
};

// Reads the whole file under the locks, refuses it when it is plainly of another kind, and takes
// it apart; EFormatError names what is wrong.
LoadedContainer LoadContainer(const std::string& fileName, SaveStateKind kind);

// The whole file of a kind changed in place, as a load notes it beside its fields; and the check,
// for any kind, before a write that the file still holds what was loaded (EFileChangedError).
Bytes ReadInPlaceFile(const std::string& fileName);
void RequireFileUnchanged(const std::string& fileName, const Bytes& loadedFile);

// Reads every selected field before anything is shown, so that a file that fails part-way never
// yields a mix of two versions.
PartyRecord ReadParty(const std::string& fileName, SaveStateKind kind,
                      const FieldSelection& fields);

// ReadParty of one version of the file: the file's version is noted before the first byte and
// after the last, and the file read again when they differ, a few times at most. None when it
// changed every time.
std::optional<PartyRecord> ReadOneVersion(const std::string& fileName, SaveStateKind kind,
                                          const FieldSelection& fields);

// The kind named, or else the one kind whose pattern the file name matches. Where several match
// ("save.state" matches "*.st*" and "*.state*"), only a state of today's emulators is told by its
// first bytes; the kinds of the oldest emulators are never guessed from what a file holds.
// howToName ends a refusal with what the user can do ("name one with --kind").
SaveStateKind ChooseKind(const std::string& fileName, std::optional<std::string_view> kindName,
                         std::string_view howToName);
