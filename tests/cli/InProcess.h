#pragma once

// vazode run in the test's own process, as a shell would run it: its arguments, what it reads,
// and what it said and how it ended.

#include "cli/Vazode.h"

#include <istream>
#include <sstream>
#include <string>
#include <vector>

struct Outcome {
    int status;
    std::string out, err;
};

inline Outcome Vazode(std::vector<std::string> args, std::istream& in) {
    args.insert(args.begin(), "vazode");
    std::vector<const char*> argv;
    for (const std::string& arg : args) {
        argv.push_back(arg.c_str());
    }
    std::ostringstream out, err;
    const int status = RunVazode(static_cast<int>(argv.size()), argv.data(), in, out, err);
    return {status, out.str(), err.str()};
}

inline Outcome Vazode(const std::vector<std::string>& args, const std::string& input = {}) {
    std::istringstream in(input);
    return Vazode(args, in);
}
