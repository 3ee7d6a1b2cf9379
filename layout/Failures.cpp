/*
 * Words the refusals of a file that is no state of the chosen kind, and hands system error numbers
 * on to the functions that turn them into reasons. One helper builds the sentence both for a kind
 * the editor knows and for an emulator it has none for, so the two read alike. The first also
 * carries the kind found as a value, the second is a plain format failure. The chosen kind's
 * emulator name is looked up through LayoutOf.
 */
#include "layout/Failures.h"

#include "savestate/LockedFile.h"

namespace {

std::string OfAnotherEmulator(const std::string& fileName, std::string_view emulator,
                              SaveStateKind chosen) {
    return fileName + " is a save state of " + std::string(emulator) + ", not of " +
           std::string(LayoutOf(chosen).emulator);
}

} // namespace

// The base is built before the members, so what() already returns the finished sentence when
// statement copies it. Callers can then add their advice to statement without taking a message
// apart.
EAnotherKindError::EAnotherKindError(const std::string& fileName, SaveStateKind kind,
                                     SaveStateKind chosen)
    : EFormatError(OfAnotherEmulator(fileName, LayoutOf(kind).emulator, chosen)), statement(what()),
      kindItIs(kind) {}

EFormatError ForeignStateError(const std::string& fileName, std::string_view emulator,
                               SaveStateKind chosen) {
    return EFormatError(OfAnotherEmulator(fileName, emulator, chosen));
}

EFormatError JournalFileError(const std::string& fileName, SaveStateKind chosen) {
    return EFormatError(fileName + " is the journal of a save of the editor, not a save state of " +
                        std::string(LayoutOf(chosen).emulator) +
                        "; the next open of the state it lies beside plays it back");
}

EFormatError CompressedFileError(const std::string& fileName, std::string_view compression,
                                 SaveStateKind chosen) {
    // "not a save state of": the article before an emulator's name is not always "a" ("an
    // FCEUX save state").
    return EFormatError(fileName + " is a compressed (" + std::string(compression) +
                        ") file, not a save state of " + std::string(LayoutOf(chosen).emulator));
}

std::string FileFailureReason(int error) {
    return OpenFailureReason(error);
}

std::string OutputFailureReason(int error) {
    return WriteFailureReason(error);
}
