#pragma once

// The command-line tool: shows a save state's party, sets values by name and runs the one-click
// actions, on the same core and value rules as the windows.

#include <iosfwd>

// Exit statuses: done, refused input (nothing written), file failure, and a file that another
// program holds (busy: try again).
inline constexpr int ExitDone = 0;
inline constexpr int ExitRefused = 1;
inline constexpr int ExitFileFailure = 2;
inline constexpr int ExitFileBusy = 3;

// Runs one invocation; assignments given as "-" come from in, what it shows goes to out, every
// message to err.
int RunVazode(int argc, const char* const* argv, std::istream& in, std::ostream& out,
              std::ostream& err);
