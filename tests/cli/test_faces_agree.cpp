// vazode and the page's core are two faces over one core: given the same file and the same plan,
// they must open it or refuse it alike, show the same party, refuse the same plan for the same
// reason and write the same bytes. Held here over every sample and real emulator state and over
// damaged copies of each (a byte changed, the file cut short), with plans that store, refuse, give
// a field twice or a value of a field no box edits, and every quick action.

#include "CoreApi.h"
#include "cli/InProcess.h"
#include "cli/Vazode.h"
#include "fixtures/SameBytes.h"
#include "fixtures/SaveStateBuilder.h"
#include "layout/NearestNames.h"
#include "layout/QuickActions.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>

using namespace fixtures;
using Json = nlohmann::json;

namespace {

struct Input {
    std::string name; // the file's, which tells its kind
    Bytes bytes;
    std::string how; // as it came, or how it was damaged
};

std::vector<Input> Inputs() {
    std::vector<Input> inputs;
    for (const char* folder : {VELMORA_SOURCE_DIR "/samples", VELMORA_TEST_DATA_DIR}) {
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            inputs.push_back({entry.path().filename().string(),
                              ReadFileBytes(entry.path().string()), "as it came"});
        }
    }
    std::sort(inputs.begin(), inputs.end(),
              [](const Input& a, const Input& b) { return a.name < b.name; });
    std::mt19937 random(20270104);
    const std::size_t whole = inputs.size();
    for (std::size_t i = 0; i < whole; ++i) {
        for (int n = 0; n < 4; ++n) {
            Input damaged = inputs[i];
            std::uniform_int_distribution<std::size_t> at(0, damaged.bytes.size() - 1);
            const std::size_t where = n == 0 ? std::min<std::size_t>(4, at(random)) : at(random);
            if (n == 3) {
                damaged.bytes.resize(where);
                damaged.how = "cut at " + std::to_string(where);
            } else {
                damaged.bytes[where] ^= static_cast<std::uint8_t>(1u << (n + 2));
                damaged.how = "byte " + std::to_string(where) + " changed";
            }
            inputs.push_back(std::move(damaged));
        }
    }
    return inputs;
}

// A field's value as vazode's JSON shows it, in the page's form: its text, none for a byte beyond
// its list (null there, an empty text on the page).
std::string AsText(const Json& value) {
    return value.is_string() ? value.get<std::string>() : value.is_null() ? "" : value.dump();
}

// What the two show of the party must be the same, field by field.
void ExpectSameParty(const Json& vazode, const Json& page, const std::string& what) {
    for (const auto& [field, value] : page["party"].items()) {
        EXPECT_EQ(AsText(vazode["party"][field]), value.get<std::string>()) << what << field;
    }
    for (std::size_t n = 0; n < page["characters"].size(); ++n) {
        for (const auto& [field, value] : page["characters"][n].items()) {
            EXPECT_EQ(AsText(vazode["characters"][n][field]), value.get<std::string>())
                << what << (n + 1) << "." << field;
        }
    }
}

struct Plan {
    const char* what;
    Json edits; // as the page hands them over
};

std::vector<std::string> AssignmentsOf(const Json& edits) {
    std::vector<std::string> assignments;
    for (const Json& edit : edits) {
        const std::string field = edit["field"].get<std::string>();
        const bool party = InfoOf(*FieldNamed(field)).region == Region::Party;
        assignments.push_back(
            (party ? std::string("party") : std::to_string(edit["character"].get<int>())) + "." +
            field + "=" + edit["text"].get<std::string>());
    }
    return assignments;
}

const Plan Plans[] = {
    {"stores", Json::parse(R"([{"character":2,"field":"Str","text":"99"},
                              {"character":1,"field":"Name","text":"Zed"},
                              {"character":1,"field":"Money","text":"5000"}])")},
    {"refused", Json::parse(R"([{"character":2,"field":"Str","text":"300"}])")},
    {"a field twice", Json::parse(R"([{"character":2,"field":"Str","text":"50"},
                                     {"character":2,"field":"Str","text":"60"}])")},
    {"a field no box edits", Json::parse(R"([{"character":1,"field":"Status","text":"256"}])")},
};

TEST(FacesAgree, VazodeAndThePagesCoreOpenShowRefuseAndWriteAlike) {
    const TempDir dir;
    std::size_t opened = 0, written = 0, refused = 0;
    for (const Input& input : Inputs()) {
        const std::string what = input.name + " (" + input.how + "): ";
        const std::string path = dir.file(input.name);
        const std::string bytes(input.bytes.begin(), input.bytes.end());
        const Json kind = Json::parse(core::ChooseKindOf(input.name, bytes.substr(0, 16)));
        if (kind.contains("error")) {
            WriteFileBytes(path, input.bytes);
            EXPECT_NE(Vazode({"show", path}).status, ExitDone) << what << kind["error"];
            continue;
        }
        const std::string kindName = kind["kind"].get<std::string>();
        const Json page = Json::parse(core::OpenState(input.name, kindName, bytes));
        WriteFileBytes(path, input.bytes);
        const Outcome shown = Vazode({"show", "--json", "--kind", kindName, path});
        ASSERT_EQ(page.contains("error"), shown.status != ExitDone)
            << what << page.value("error", "") << " / " << shown.err;
        if (page.contains("error")) {
            // The page names the file by its name, vazode by the path it was given.
            std::string words = page["error"].get<std::string>();
            if (const std::size_t at = words.find(input.name); at != std::string::npos) {
                words.replace(at, input.name.size(), path);
            }
            EXPECT_NE(shown.err.find(words), std::string::npos)
                << what << "the same words: " << words << " / " << shown.err;
            continue;
        }
        ++opened;
        ExpectSameParty(Json::parse(shown.out), page, what);

        for (const Plan& plan : Plans) {
            WriteFileBytes(path, input.bytes);
            ASSERT_FALSE(
                Json::parse(core::OpenState(input.name, kindName, bytes)).contains("error"));
            const Json prepared = Json::parse(core::Prepare(plan.edits.dump(), false));
            std::vector<std::string> args = {"set", "--kind", kindName, path};
            for (const std::string& assignment : AssignmentsOf(plan.edits)) {
                args.push_back(assignment);
            }
            const Outcome set = Vazode(args);
            const std::string of = what + plan.what + ": ";
            if (prepared.contains("error")) {
                ++refused;
                EXPECT_NE(set.status, ExitDone) << of << prepared["error"];
                EXPECT_NE(set.err.find(prepared["error"].get<std::string>()), std::string::npos)
                    << of << "the same reason: " << prepared["error"] << " / " << set.err;
                EXPECT_TRUE(SameBytes(ReadFileBytes(path), input.bytes)) << of;
                continue;
            }
            ASSERT_EQ(set.status, ExitDone) << of << set.err;
            const std::span<const std::uint8_t> made = core::PreparedBytes();
            EXPECT_TRUE(SameBytes(ReadFileBytes(path), Bytes(made.begin(), made.end()))) << of;
            ++written;
        }
        for (std::size_t place = 0; place < QuickActions.size(); ++place) {
            const QuickAction& action = QuickActions[place];
            WriteFileBytes(path, input.bytes);
            ASSERT_FALSE(
                Json::parse(core::OpenState(input.name, kindName, bytes)).contains("error"));
            EXPECT_FALSE(
                Json::parse(core::RunQuickAction(static_cast<int>(place))).contains("error"));
            std::vector<std::string> args = {std::string(action.command), "--kind", kindName};
            if (OfACharacter(action)) {
                args.push_back(std::to_string(action.character));
            }
            args.push_back(path);
            const Outcome quick = Vazode(args);
            ASSERT_EQ(quick.status, ExitDone) << what << action.command << ": " << quick.err;
            const std::span<const std::uint8_t> held = core::StateBytes();
            EXPECT_TRUE(SameBytes(ReadFileBytes(path), Bytes(held.begin(), held.end())))
                << what << action.command;
        }
    }
    std::cout << "faces agree: " << opened << " states opened, " << written << " plans written, "
              << refused << " refused alike\n";
    EXPECT_GT(opened, 0u);
    EXPECT_GT(written, 0u);
    EXPECT_GT(refused, 0u);
}

} // namespace
