#pragma once

// A property that does not hold is a finding of a fuzz target: said, then ended as libFuzzer
// expects a crash, so that it keeps the input.

#include <cstdio>
#include <cstdlib>
#include <string>

inline void Require(bool holds, const std::string& what = {}) {
    if (!holds) {
        std::fprintf(stderr, "does not hold: %s\n", what.c_str());
        std::abort();
    }
}
