#pragma once

// A property that does not hold is a finding of a fuzz target: said, then ended as libFuzzer
// expects a crash, so that it keeps the input.

#include <cstdio>
#include <cstdlib>
#include <string>

// Whether the input being run opened its state: a target that opens one says so of each input
// that does, so that a replay can hold its seeds to reaching the parser (Replay.cpp).
inline bool& StateOpened() {
    static bool opened = false;
    return opened;
}

inline void SayOpened() {
    StateOpened() = true;
}

inline void Require(bool holds, const std::string& what = {}) {
    if (!holds) {
        std::fprintf(stderr, "does not hold: %s\n", what.c_str());
        std::abort();
    }
}
