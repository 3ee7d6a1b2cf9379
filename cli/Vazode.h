#pragma once

// The command-line tool: shows a save state's party, sets values by name and runs the one-click
// actions, on the same core and value rules as the windows.

#include <array>
#include <iosfwd>
#include <string_view>

// Exit statuses: done, refused input (nothing written), file failure, and a file that another
// program holds (busy: try again).
inline constexpr int ExitDone = 0;
inline constexpr int ExitRefused = 1;
inline constexpr int ExitFileFailure = 2;
inline constexpr int ExitFileBusy = 3;

// Each status with what the help says it means, in the order of the codes.
struct ExitStatus {
    int code;
    std::string_view meaning;
};
inline constexpr std::array ExitStatuses{
    ExitStatus{ExitDone, "done"},
    ExitStatus{ExitRefused, "refused input, nothing written"},
    ExitStatus{ExitFileFailure, "the file failed or the output could not be written"},
    ExitStatus{ExitFileBusy, "the file is held by another program (busy: try again)"},
};

// Runs one invocation; assignments given as "-" come from in, what it shows goes to out, every
// message to err.
int RunVazode(int argc, const char* const* argv, std::istream& in, std::ostream& out,
              std::ostream& err);
