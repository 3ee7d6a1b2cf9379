#include "cli/Vazode.h"

#include <iostream>

int main(int argc, char* argv[]) {
    return RunVazode(argc, argv, std::cin, std::cout, std::cerr);
}
