#pragma once

// The failures the editor reports, for the faces that know the game's layout and nothing of the
// bytes beneath it.

#include "layout/SaveStateKind.h"
#include "savestate/Errors.h"

#include <string>
#include <string_view>

// A file that is a save state of another kind than the one chosen: the message says so, and each
// face adds how to choose the kind it is (kindItIs) in its own words.
class EAnotherKindError : public EFormatError {
public:
    EAnotherKindError(const std::string& fileName, SaveStateKind kind, SaveStateKind chosen);
    std::string statement; // "X is a save state of FCEUX, not of NESticle"
    SaveStateKind kindItIs;
};

// A journal of the editor's own opened as a state, which a write would break.
EFormatError JournalFileError(const std::string& fileName, SaveStateKind chosen);
// The same words for a state of an emulator the editor has no kind for (ForeignSignatures): a
// plain format failure, as there is no kind a face could offer instead.
EFormatError ForeignStateError(const std::string& fileName, std::string_view emulator,
                               SaveStateKind chosen);

// A compressed file ("gzip", "zlib") that holds no state the editor knows, where the chosen kind
// reads no such stream.
EFormatError CompressedFileError(const std::string& fileName, std::string_view compression,
                                 SaveStateKind chosen);

// Why a file could not be opened, or an output written, in the player's words ("it does not
// exist", "the disk is full"), for the system's error number.
std::string FileFailureReason(int error);
std::string OutputFailureReason(int error);
