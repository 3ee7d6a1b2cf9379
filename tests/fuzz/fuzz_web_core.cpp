// The web core's calls as the page makes them, with what the input gives for their arguments:
// malformed JSON, wrong types, huge or odd numbers, unknown fields, any bytes as a state. Every
// answer is a JSON object, a failure one says it in the core's words (never a library's), and
// nothing is thrown across.
//
// The input (WebCoreInput.h): a byte choosing the kind's name, one choosing the quick action, eight
// bytes of a double for the size, two bytes giving the length of the edits' JSON, that JSON, and
// the state.

#include "CoreApi.h"
#include "Require.h"
#include "WebCoreInput.h"

#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>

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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzz::WebCoreInput input = fuzz::ReadWebCoreInput({data, size});
    const std::uint8_t kindByte = input.kindByte;
    const std::string& state = input.state;
    const std::string& fileName = input.fileName();

    static const std::string described = core::Describe();
    RequireAnswer(described);
    RequireAnswer(core::ChooseKindOf(fileName, state.substr(0, 512)));
    RequireAnswer(core::CheckSize(fileName, input.stateSize));
    const std::string opened = core::OpenState(fileName, input.kindName(), state);
    RequireAnswer(opened);
    if (!nlohmann::json::parse(opened).contains("error")) {
        SayOpened();
    }
    RequireAnswer(core::Prepare(input.edits, (kindByte & fuzz::WholePages) != 0));
    const std::span<const std::uint8_t> toWrite = core::PreparedBytes();
    const std::string written(toWrite.begin(), toWrite.end());
    RequireAnswer(core::CheckBeforeWrite((kindByte & fuzz::ChecksTheState) != 0 ? state : written));
    RequireAnswer(core::Written());
    const std::span<const std::uint8_t> now = core::StateBytes();
    Require(toWrite.empty() || std::string(now.begin(), now.end()) == written,
            "what was written is the state's bytes");
    RequireAnswer(core::RunQuickAction(input.quickAction));
    RequireAnswer(core::CheckBeforeWrite(state));
    return 0;
}
