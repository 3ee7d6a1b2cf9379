#pragma once

// How vazode says what it says: every message names what it is about, in a form that a file name
// cannot disguise.

#include "layout/Failures.h"

#include <cstddef>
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

// A value quoted in a message is at most this long: one pasted by mistake, or a file's whole
// contents given as an argument, would otherwise fill the terminal.
inline constexpr std::size_t QuotedAtMost = 40;

// The text itself, or its first bytes up to QuotedAtMost (never half a UTF-8 sequence) and how
// long it is in all: "1.Name=xxxxxxxx… (10485760 bytes)".
std::string Shortened(std::string_view text);
// A refusal of the core that quotes a value ("'xxx…' is longer than 6 letters") after the message
// has quoted it shortened already: an overlong value is called "the value" there, and any other
// run of it is shortened, so that the message holds it once.
std::string WithoutTheValue(std::string_view why, std::string_view value);
