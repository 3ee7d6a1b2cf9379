#pragma once

// The failures the editor reports, for the faces that know the game's layout and nothing of the
// bytes beneath it.

#include "savestate/Errors.h"
