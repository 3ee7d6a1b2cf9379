#include "cli/Vazode.h"

#include <csignal>
#include <iostream>

int main(int argc, char* argv[]) {
    // A reader that closed the pipe is a failure to say and an exit status of 2, as for a full
    // disk, not a silent end by the signal.
    std::signal(SIGPIPE, SIG_IGN);
    return RunVazode(argc, argv, std::cin, std::cout, std::cerr);
}
