// Makes the fuzz targets' seeds of save states in each target's own input layout
// (OpenStateInput.h, WebCoreInput.h), so that every seed opens its state in its target: a state
// is a seed of the container codecs as it is, of the open state with a plan after it, and of the
// web core's calls with their arguments before it. Its kind is told as vazode tells it, from its
// name and, where several kinds' patterns match it, its first bytes.
//
//     make_fuzz_seeds FOLDER STATE...
//
// A STATE may be a folder of states. FOLDER gets a folder of seeds for each target; the replays
// with --each-opens (Fuzz.SeedsOpen_*, scripts/fuzz.sh) then hold every seed to opening.

#include "OpenStateInput.h"
#include "WebCoreInput.h"
#include "layout/KindChoice.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// After the kind's byte: three edits prepared for whole character blocks (shape 0x83), a number
// for character 2, an entry of a list for character 1 and one of zeros, then the first quick
// action (fuzz_open_state.cpp reads them).
constexpr std::array<std::uint8_t, 15> Plan = {0x83, 0x02, 0x0c, 0x01, 0x63, 0x00, 0x00, 0x00,
                                               0x01, 0x01, 0x02, 0x00, 0x00, 0x00, 0x00};
constexpr std::string_view Edits =
    R"([{"character":2,"field":"Str","text":"99"},{"character":1,"field":"Job","text":"Ninja"}])";
constexpr std::int8_t QuickAction = 2;
// The seeds take the flags of the web core's input in turn.
constexpr std::array<std::uint8_t, 4> Flags = {0, fuzz::WholePages, fuzz::ChecksTheState,
                                               fuzz::WholePages | fuzz::ChecksTheState};
constexpr std::array<std::string_view, 3> Targets = {"containers", "open_state", "web_core"};

std::vector<fs::path> StatesOf(const fs::path& given) {
    if (!fs::is_directory(given)) {
        return {given};
    }
    std::vector<fs::path> states;
    for (const auto& entry : fs::directory_iterator(given)) {
        if (entry.is_regular_file()) {
            states.push_back(entry.path());
        }
    }
    std::sort(states.begin(), states.end());
    return states;
}

Bytes Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + path.string());
    }
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void Write(const fs::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

void MakeSeeds(const fs::path& folder, const fs::path& path, std::size_t index) {
    const std::string name = path.filename().string();
    const Bytes state = Read(path);
    const SaveStateKind kind =
        ChooseKindOfBytes(name, state, std::nullopt, "name it after its kind's pattern");
    Write(folder / "containers" / name, state);
    Write(folder / "open_state" / name, fuzz::OpenStateSeed(state, kind, Plan));
    const std::optional<std::uint8_t> kindByte =
        fuzz::KindByteOf(kind, Flags[index % Flags.size()]);
    if (!kindByte) {
        throw std::runtime_error("no byte of the web core's input names the kind of " + name);
    }
    fuzz::WebCoreInput input{.kindByte = *kindByte,
                             .quickAction = QuickAction,
                             .stateSize = static_cast<double>(state.size()),
                             .edits = std::string(Edits),
                             .state = std::string(state.begin(), state.end())};
    Write(folder / "web_core" / name, fuzz::WebCoreSeed(input));
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc < 3) {
        std::cerr << "usage: make_fuzz_seeds FOLDER STATE...\n";
        return 2;
    }
    const fs::path folder = argv[1];
    try {
        for (const std::string_view target : Targets) {
            fs::remove_all(folder / target);
            fs::create_directories(folder / target);
        }
        std::set<std::string> names;
        std::size_t made = 0;
        for (int i = 2; i < argc; ++i) {
            for (const fs::path& state : StatesOf(argv[i])) {
                if (!names.insert(state.filename().string()).second) {
                    throw std::runtime_error("two states are named " + state.filename().string());
                }
                MakeSeeds(folder, state, made++);
            }
        }
        std::cout << made << " states made seeds in " << folder.string() << '\n';
    } catch (const std::exception& failure) {
        std::cerr << "make_fuzz_seeds: " << failure.what() << '\n';
        return 1;
    }
    return 0;
}
