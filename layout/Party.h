#pragma once

// The party as one version of a file holds it, and the writes that change it: read and written
// by field names, for the kinds that keep the fields in place and for the container kinds alike.
// The open save state (OpenSaveState) reads and saves through these for every face, with the
// same guards.

#include "layout/FieldTable.h"
#include "savestate/Bytes.h"
#include "savestate/NameCodec.h"
#include "savestate/RamContainer.h"

#include <array>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

class FieldBytes;

struct CharacterRecord {
    std::string name; // as the codec reads it, blanks included
    std::map<Field, int> numbers;
};

struct PartyRecord {
    std::map<Field, int> party;
    std::array<CharacterRecord, CharacterCount> characters;
    // The whole file as it was read: what it must still hold when a write comes, so that a
    // change another program made since is never written over.
    Bytes loadedFile;
    // How many bytes the image the fields were read from holds: the file itself for a kind
    // changed in place, the cartridge RAM inside today's states.
    std::size_t imageSize = 0;
};

// Which fields a read takes, in the order it reads them: a file that ends early fails at the
// first of them that lies beyond its end.
struct FieldSelection {
    std::span<const Field> party;
    std::span<const Field> character; // read for character 1 to 4 in turn
};

// Every field of the table: the party's and each character's, in the order of their bytes.
FieldSelection EveryField();

// The selected fields as the bytes hold them, read in the order of the selection.
PartyRecord ReadFields(const FieldBytes& bytes, SaveStateKind kind, const FieldSelection& fields);

// The party of a state held in memory (its RAM image, or the bytes themselves), every field;
// loadedFile is the bytes.
PartyRecord ReadPartyOf(Bytes file, const std::string& name, SaveStateKind kind);

// One value in its stored form, ready to be written.
struct FieldWrite {
    int character; // 1 to 4; 1 for a party field
    Field field;
    int value;        // numbers
    std::string name; // the name's text
};

// How much of the file an in-place write requires to exist before its first byte.
enum class RequiredSpan {
    CharacterBlocks, // the four characters' blocks whole (a save of the pages)
    WrittenFields,   // just the fields written
};

// A state held in memory with the writes made, worked out once: its bytes (the fields changed in
// place, or the RAM image changed and the state rebuilt in its own form), the party they hold
// (loadedFile left empty: it is bytes), and for a kind changed in place the bytes that differ
// from the file's, in the order of the writes.
struct WrittenState {
    Bytes bytes;
    PartyRecord party;
    std::vector<ByteChange> inPlace;
};
WrittenState WithWritesMade(const Bytes& file, const std::string& name, SaveStateKind kind,
                            std::span<const FieldWrite> writes);

// The bytes of WithWritesMade alone.
Bytes WithWrites(const Bytes& file, const std::string& name, SaveStateKind kind,
                 std::span<const FieldWrite> writes);

// The spans of the file an in-place write requires to exist before its first byte.
std::vector<ByteSpan> RequiredSpans(SaveStateKind kind, std::span<const FieldWrite> writes,
                                    RequiredSpan required);

// The spans of the file the writes change in a kind changed in place, as its journal notes them.
std::vector<ByteSpan> WrittenSpans(SaveStateKind kind, std::span<const FieldWrite> writes);

// True when the party, as read back, holds every value written.
bool HoldsEveryWrite(const PartyRecord& read, std::span<const FieldWrite> writes);
