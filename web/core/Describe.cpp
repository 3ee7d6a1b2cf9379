// Prints what the page builds its controls from, once, when the page is built: the page reads it
// as a plain file, before the core is loaded and whether or not it ever is.

#include "CoreApi.h"

#include <iostream>

int main() {
    std::cout << core::Describe() << '\n';
    return std::cout ? 0 : 1;
}
