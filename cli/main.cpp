#include "cli/Vazode.h"

#include <iostream>

int main(int argc, char* argv[]) {
    return RunVazode(argc, argv, std::cout, std::cerr);
}
