// The web core's calls as the page makes them, with what the input gives for their arguments:
// malformed JSON, wrong types, huge or odd numbers, unknown fields, any bytes as a state. Every
// answer is a JSON object, a failure one says it in the core's words (never a library's), and
// nothing is thrown across.
//
// The input: a byte choosing the kind's name, one choosing the quick action, eight bytes of a
// double for the size, two bytes giving the length of the edits' JSON, that JSON, and the state.

#include "CoreApi.h"
#include "Require.h"
#include "layout/SaveStateKind.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace {

void RequireAnswer(const std::string& answer) {
    const nlohmann::json parsed = nlohmann::json::parse(answer, nullptr, false);
    Require(parsed.is_object(), "an answer is a JSON object: " + answer);
    if (parsed.contains("error")) {
        Require(parsed["error"].is_string(), answer);
        const std::string said = parsed["error"].get<std::string>();
        Require(!said.empty() && said.find("json.exception") == std::string::npos &&
                    said.find("basic_string") == std::string::npos &&
                    said.find("vector") == std::string::npos,
                "a failure in the core's words: " + said);
    }
}

// Every kind's name, then names of none: one in capitals, another emulator's, an empty one.
const std::vector<std::string> KindNames = [] {
    std::vector<std::string> names;
    for (const KindLayout& layout : KindLayouts) {
        names.emplace_back(layout.name);
    }
    names.insert(names.end(), {"FCEUX", "snes9x", ""});
    return names;
}();

// A file name of each kind's pattern: "*.fc*" gives "fuzz.fc0".
const std::vector<std::string> FileNames = [] {
    std::vector<std::string> names;
    for (const KindLayout& layout : KindLayouts) {
        std::string name = "fuzz" + std::string(layout.pattern.substr(1));
        std::replace(name.begin(), name.end(), '*', '0');
        names.push_back(name);
    }
    return names;
}();

class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), left_(size) {}
    std::string take(std::size_t count) {
        count = std::min(count, left_);
        std::string taken(reinterpret_cast<const char*>(data_), count);
        data_ += count;
        left_ -= count;
        return taken;
    }
    std::uint8_t byte() {
        const std::string one = take(1);
        return one.empty() ? 0 : static_cast<std::uint8_t>(one[0]);
    }
    std::string rest() { return take(left_); }

private:
    const std::uint8_t* data_;
    std::size_t left_;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input input(data, size);
    const std::uint8_t kindByte = input.byte();
    const int quickAction = static_cast<std::int8_t>(input.byte());
    double stateSize = 0;
    const std::string sizeBytes = input.take(sizeof stateSize);
    std::memcpy(&stateSize, sizeBytes.data(), sizeBytes.size());
    const std::size_t editsLength = input.byte() | std::size_t{input.byte()} << 8;
    const std::string edits = input.take(editsLength);
    const std::string state = input.rest();
    const std::string kindName = KindNames[kindByte % KindNames.size()];
    const std::string fileName = FileNames[(kindByte >> 4) % FileNames.size()];

    static const std::string described = core::Describe();
    RequireAnswer(described);
    RequireAnswer(core::ChooseKindOf(fileName, state.substr(0, 512)));
    RequireAnswer(core::CheckSize(fileName, stateSize));
    RequireAnswer(core::OpenState(fileName, kindName, state));
    RequireAnswer(core::Prepare(edits, (kindByte & 0x08) != 0));
    const std::span<const std::uint8_t> toWrite = core::PreparedBytes();
    const std::string written(toWrite.begin(), toWrite.end());
    RequireAnswer(core::CheckBeforeWrite((kindByte & 0x04) != 0 ? state : written));
    RequireAnswer(core::Written());
    const std::span<const std::uint8_t> now = core::StateBytes();
    Require(toWrite.empty() || std::string(now.begin(), now.end()) == written,
            "what was written is the state's bytes");
    RequireAnswer(core::RunQuickAction(quickAction));
    RequireAnswer(core::CheckBeforeWrite(state));
    return 0;
}
