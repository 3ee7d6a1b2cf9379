#pragma once

// How vazode says what it says: every message names what it is about, in a form that a file name
// cannot disguise.

#include "layout/Failures.h"

#include <string>
#include <string_view>

// A value the user gave that cannot be stored; nothing has been written.
class ERefusedValue : public EVelmoraError {
public:
    using EVelmoraError::EVelmoraError;
};

// A file name as the system spells it may hold a line break or a terminal's escape: in a message
// each control character is written out ("\n", "\x1b"), so that a name can pass neither for a
// second message nor for a command to the terminal.
std::string Escaped(std::string_view text);
