#pragma once

// One open save state: its name, its kind, the bytes it was opened from (and, for a kind that
// keeps the game's RAM inside a state of the emulator's own, that state taken apart), the party
// as the pages show it, and the one way to change it. Every face of the editor — the window, the
// command-line tool, a page in a browser — opens, shows and changes a save state through this,
// with the same rules and the same words.
//
// Over bytes held in memory (a browser's file) a change is made to those bytes. Over a file, the
// kinds of 2001 are changed in place one locked cycle a byte and today's kinds are rebuilt and
// replaced whole; either way the file must still hold what was opened, and every value written is
// read back.

#include "layout/FieldTable.h"
#include "layout/Party.h"
#include "layout/ValueRules.h"

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

// A value as a page or a command line gives it: the text of a number or a name, the name of a
// list entry (with the position of the entry a list box shows, where it knows one, since a name
// can stand twice in a list), "front" or "back" for the row.
struct ShownEdit {
    int character; // 1 to 4; 1 for a party field
    Field field;
    std::string text;
    std::optional<int> entry = std::nullopt;
};

// What a field of the open state shows: its text, and for a list its entry (-1 for a byte
// beyond the list).
struct ShownField {
    std::string text;
    int entry = -1;
};

// A field a plan or a quick action would change: what it shows now and what it would show.
struct Change {
    int character; // 1 for a party field
    Field field;
    std::string before;
    std::string after;
};

// The first edit of a plan that cannot be stored, and why, in the player's words.
struct Refusal {
    std::size_t index; // in the plan
    std::string why;
};

// A value that cannot be stored; nothing was written.
class EValueRefused : public EConvertError {
public:
    EValueRefused(const ShownEdit& edit, const std::string& why);
    ShownEdit edit;
    std::string why;
};

class OpenSaveState {
public:
    // Reads the file as the kind: refuses what plainly is not of it, takes one version of it.
    static OpenSaveState OpenFile(const std::string& fileName, SaveStateKind kind);
    // The same over bytes handed over whole (a browser's file): no file, no locks.
    static OpenSaveState OpenBytes(const std::string& name, SaveStateKind kind, Bytes bytes);
    // No save state of any kind is larger; one that is, is refused before it is read whole.
    static void RequireStateSize(const std::string& name, std::uint64_t size);

    const std::string& name() const { return name_; }
    SaveStateKind kind() const { return kind_; }
    // The file's bytes as opened or as last written.
    const Bytes& bytes() const { return party_.loadedFile; }
    const PartyRecord& party() const { return party_; }
    ShownField shown(int character, Field field) const;

    // The first edit that cannot be stored, by the value rules alone; none when all of them can.
    static std::optional<Refusal> RefusalOf(std::span<const ShownEdit> plan);
    // The same, where an edit that gives a field the text it shows is no change and refused never.
    std::optional<Refusal> refusalOf(std::span<const ShownEdit> plan) const;

    // Stores every edit whose value differs from what the state shows, or none (EValueRefused,
    // or a failure of the file, before the first byte), and reads every value back
    // (EWrittenOverError; the open state then holds what the file holds now). Returns how many
    // fields were written.
    // How much of the file must exist is that of the pages' save (RequiredSpan::CharacterBlocks)
    // or of just the fields given.
    std::size_t apply(std::span<const ShownEdit> plan,
                      RequiredSpan required = RequiredSpan::WrittenFields);
    // A value in its stored form, as a quick action writes it.
    void store(const FieldWrite& write);

    // What apply or store would change, checked as they check it (EValueRefused, a field beyond
    // the end of the bytes) and read back from a copy of the bytes, without writing anything.
    std::vector<Change> changesOf(std::span<const ShownEdit> plan) const;
    std::vector<Change> changesOf(const FieldWrite& write) const;
    // Whether a change could be written now (EFOpenError saying why not); nothing is written.
    void requireWritable() const;

private:
    OpenSaveState(std::string name, SaveStateKind kind, bool onDisk, PartyRecord party);

    bool showsAlready(const ShownEdit& edit) const;
    std::vector<FieldWrite> writesOf(std::span<const ShownEdit> plan) const;
    std::vector<Change> changesOfWrites(std::span<const FieldWrite> writes) const;
    void write(std::span<const FieldWrite> writes, RequiredSpan required);
    void writeInMemory(std::span<const FieldWrite> writes);
    void writeToFile(std::span<const FieldWrite> writes, RequiredSpan required);
    void showWhatTheFileHolds();

    std::string name_;
    SaveStateKind kind_;
    bool onDisk_;
    PartyRecord party_;
};
