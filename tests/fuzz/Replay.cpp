// Runs a fuzz target over kept inputs without libFuzzer, so that every build, sanitizer or not,
// replays the inputs that once found a fault: each file given, or each file in a folder given.
//
// With --each-opens first, every input must also open its state in the target (SayOpened,
// Require.h): a seed that does not is refused before it reaches any codec, and would leave the
// fuzzer to find a state's form by chance. Each that does not is named, and the replay fails.

#include "Require.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

// A folder that is not there holds no input yet.
std::vector<std::filesystem::path> InputsOf(const std::filesystem::path& given) {
    if (!std::filesystem::exists(given)) {
        return {};
    }
    if (!std::filesystem::is_directory(given)) {
        return {given};
    }
    std::vector<std::filesystem::path> inputs;
    for (const auto& entry : std::filesystem::directory_iterator(given)) {
        if (entry.is_regular_file() && entry.path().filename() != "README.md") {
            inputs.push_back(entry.path());
        }
    }
    std::sort(inputs.begin(), inputs.end());
    return inputs;
}

} // namespace

int main(int argc, char* argv[]) {
    const bool eachOpens = argc > 1 && std::string_view(argv[1]) == "--each-opens";
    int replayed = 0;
    int missed = 0;
    for (int i = eachOpens ? 2 : 1; i < argc; ++i) {
        for (const std::filesystem::path& input : InputsOf(argv[i])) {
            std::ifstream in(input, std::ios::binary);
            if (!in) {
                std::cerr << "cannot read " << input << '\n';
                return 2;
            }
            const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                                  std::istreambuf_iterator<char>());
            std::cout << "replaying " << input.string() << std::endl; // named before a crash
            StateOpened() = false;
            LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
            ++replayed;
            if (eachOpens && !StateOpened()) {
                std::cout << input.string() << " opens no state in the target\n";
                ++missed;
            }
        }
    }
    std::cout << replayed << " inputs replayed\n";
    if (eachOpens && replayed == 0) {
        std::cout << "no input to open\n";
        return 1;
    }
    if (missed > 0) {
        std::cout << missed << " of them open no state in the target\n";
        return 1;
    }
    return 0;
}
