#pragma once

// The failures the editor reports, for the faces that know the game's layout and nothing of the
// bytes beneath it.

#include "layout/SaveStateKind.h"
#include "savestate/Errors.h"

#include <string>

// A file that is a save state of another kind than the one chosen: the message says so, and each
// face adds how to choose the kind it is (kindItIs) in its own words.
class EAnotherKindError : public EFormatError {
public:
    EAnotherKindError(const std::string& said, SaveStateKind kind)
        : EFormatError(said), statement(said), kindItIs(kind) {}
    std::string statement; // "X is a save state of FCEUX, not of NESticle"
    SaveStateKind kindItIs;
};

// Why a file could not be opened, or an output written, in the player's words ("it does not
// exist", "the disk is full"), for the system's error number.
std::string FileFailureReason(int error);
std::string OutputFailureReason(int error);
