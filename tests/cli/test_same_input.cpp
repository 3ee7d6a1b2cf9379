// The table of inputs that the window, vazode and the page must end alike on (tests/faces/): here
// each is given to vazode set as the value of its field.

#include "cli/Vazode.h"
#include "fixtures/SameBytes.h"
#include "fixtures/SaveStateBuilder.h"
#include "layout/NearestNames.h"
#include "layout/OpenSaveState.h"

#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sstream>

using namespace fixtures;

namespace {

// The table is read anew on each call, once to make the cases and once in each test. A file that
// is not JSON makes parse throw.
nlohmann::json Table() {
    std::ifstream file(VELMORA_FACES_DIR "/same-input.json");
    return nlohmann::json::parse(file);
}

struct SameInputCase {
    nlohmann::json entry;
};

void PrintTo(const SameInputCase& c, std::ostream* out) {
    *out << c.entry["name"].get<std::string>();
}

std::vector<SameInputCase> Cases() {
    std::vector<SameInputCase> cases;
    const nlohmann::json table = Table();
    for (const nlohmann::json& entry : table["cases"]) {
        cases.push_back({entry});
    }
    return cases;
}

class SameInput : public ::testing::TestWithParam<SameInputCase> {};

TEST_P(SameInput, EndsInVazodeAsInEveryFace) {
    const nlohmann::json table = Table();
    const nlohmann::json& c = GetParam().entry;
    Bytes bytes =
        ReadFileBytes(std::string(VELMORA_SOURCE_DIR "/") + table["state"].get<std::string>());
    // The object is kept in a variable because items() only refers to it. JSON keys are text,
    // hence the conversion of each offset; one beyond the state's end makes at() throw.
    const nlohmann::json pokes = c.value("pokes", nlohmann::json::object());
    for (const auto& [offset, value] : pokes.items()) {
        bytes.at(std::stoul(offset)) = value.get<std::uint8_t>();
    }
    const TempDir dir;
    const std::string path = dir.file("party.st0");
    WriteFileBytes(path, bytes);

    const int character = c["character"].get<int>();
    const std::string field = c["field"].get<std::string>();
    // Character 1, field Str and the typed text 99 make 1.Str=99, handed over as one argument, so
    // blanks in the typed text need no quoting.
    const std::string assignment =
        std::to_string(character) + "." + field + "=" + c["typed"].get<std::string>();
    const char* argv[] = {"vazode", "set", path.c_str(), assignment.c_str()};
    std::istringstream in;
    std::ostringstream out, err;
    const int status = RunVazode(4, argv, in, out, err);

    const nlohmann::json& outcome = c["outcome"];
    // A refusal must leave the file as it was after the pokes, which is what bytes still holds.
    // The return skips the checks that apply to a save that was done.
    if (outcome.contains("refused")) {
        EXPECT_EQ(status, ExitRefused);
        EXPECT_NE(err.str().find(outcome["refused"].get<std::string>()), std::string::npos)
            << err.str();
        EXPECT_TRUE(SameBytes(bytes, ReadFileBytes(path)));
        return;
    }
    ASSERT_EQ(status, ExitDone) << err.str();
    // The file is opened again from disk, so the text compared comes from what was written and not
    // from anything the command kept in memory.
    const OpenSaveState saved = OpenSaveState::OpenFile(path, SaveStateKind::NESticle);
    EXPECT_EQ(saved.shown(character, *FieldNamed(field)).text, outcome["shows"].get<std::string>());
    if (outcome.contains("byte")) {
        EXPECT_EQ(ReadFileBytes(path).at(outcome["byte"]["offset"].get<std::size_t>()),
                  outcome["byte"]["value"].get<int>());
    }
}

INSTANTIATE_TEST_SUITE_P(Faces, SameInput, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<SameInputCase>& test) {
                             // A test name may hold letters, digits and underscores only, and the
                             // table's names are free text, so the index is used: case_0, case_1
                             // and so on.
                             return "case_" + std::to_string(test.index);
                         });

} // namespace
