// vazode keeps the state as it was before its first write, and puts a backup back.

#include "cli/InProcess.h"
#include "cli/Vazode.h"
#include "fixtures/SameBytes.h"
#include "fixtures/SampleParty.h"
#include "layout/Backups.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sstream>

using namespace fixtures;

namespace {

// A state and a backups folder of the test's own, through XDG_STATE_HOME as the player sets it.
struct StateWithBackups {
    // Declared before file, and file before before, since members are initialised in the order of
    // their declaration and each is made from the one above it.
    TempDir dir;
    std::string file;
    Bytes before;

    explicit StateWithBackups(SaveStateKind kind)
        : file(SampleParty(kind).writeTo(dir.file("party" + ExtensionOf(kind)))),
          before(ReadFileBytes(file)) {
        // The value is copied into a string before setenv, which may invalidate the pointer getenv
        // gave. A variable that was not set is held as nullopt, apart from one set to an empty
        // text.
        const char* set = std::getenv("XDG_STATE_HOME");
        stateHome = set != nullptr ? std::optional<std::string>(set) : std::nullopt;
        ::setenv("XDG_STATE_HOME", dir.file("state").c_str(), 1);
    }
    // Puts the environment back, as the tests of one process share it: a variable that was not set
    // is removed again rather than left empty.
    ~StateWithBackups() {
        if (stateHome) {
            ::setenv("XDG_STATE_HOME", stateHome->c_str(), 1);
        } else {
            ::unsetenv("XDG_STATE_HOME");
        }
    }
    // A copy would put the environment back at its own end, while the first object still needs its
    // folder.
    StateWithBackups(const StateWithBackups&) = delete;
    StateWithBackups& operator=(const StateWithBackups&) = delete;
    std::optional<std::string> stateHome;
    std::vector<Backup> backups() const { return BackupFolder::OfTheEnvironment().of(file); }
};

// One command run on a fresh state, the status it must end with, and whether it must leave one
// backup (keeps) or none.
struct FirstWrite {
    const char* name;
    std::vector<std::string> args; // "FILE" stands for the state
    int status;
    bool keeps;
};

// GoogleTest finds this by argument-dependent lookup and names a failing case with it, instead of
// dumping the bytes of the struct.
void PrintTo(const FirstWrite& c, std::ostream* out) {
    *out << c.name;
}

// The refused row pairs a good assignment with a bad one, so that a backup kept before the whole
// list is checked would show. --no-backup is given once before the command and once after it, as
// both places must work.
const FirstWrite FirstWrites[] = {
    {"set", {"set", "FILE", "2.Str=99", "party.Money=5"}, ExitDone, true},
    {"max_money", {"max-money", "FILE"}, ExitDone, true},
    {"restore_status", {"restore-status", "3", "FILE"}, ExitDone, true},
    {"dry_run", {"set", "FILE", "2.Str=99", "--dry-run"}, ExitDone, false},
    {"refused", {"set", "FILE", "2.Str=99", "1.Level=0"}, ExitRefused, false},
    {"no_backup", {"--no-backup", "set", "FILE", "2.Str=99"}, ExitDone, false},
    {"no_backup_after_the_command", {"set", "FILE", "2.Str=99", "--no-backup"}, ExitDone, false},
};

// Each write runs on each kind, so 7 writes on 2 kinds make 14 tests.
class CliFirstWrite : public ::testing::TestWithParam<std::tuple<SaveStateKind, FirstWrite>> {};

TEST_P(CliFirstWrite, KeepsOneBackupOfTheOldBytesOrNone) {
    const auto& [kind, write] = GetParam();
    StateWithBackups state(kind);
    // Character 3 gets a status for the restore_status row, which acts on that character. The file
    // is written anew here, so before must be read again, or it would hold the bytes of the
    // constructor's file.
    SampleParty(kind).set(3, Field::Status, 9).writeTo(state.file);
    state.before = ReadFileBytes(state.file);
    std::vector<std::string> args = write.args;
    // Replaces whole arguments equal to FILE, in a copy, since the parameter is const.
    std::replace(args.begin(), args.end(), std::string("FILE"), state.file);
    const Outcome outcome = Vazode(args);
    ASSERT_EQ(outcome.status, write.status) << outcome.err;
    const std::vector<Backup> kept = state.backups();
    if (!write.keeps) {
        EXPECT_TRUE(kept.empty());
        return;
    }
    // An ASSERT, as kept[0] is read next and must exist.
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_TRUE(SameBytes(ReadFileBytes(kept[0].path), state.before));
}

INSTANTIATE_TEST_SUITE_P(Backups, CliFirstWrite,
                         ::testing::Combine(::testing::Values(SaveStateKind::Rocknes,
                                                              SaveStateKind::Mednafen),
                                            ::testing::ValuesIn(FirstWrites)),
                         [](const auto& test) {
                             // Names must be unique and hold letters, digits and underscores
                             // alone, hence the join by an underscore, as in the layout's name
                             // followed by _dry_run.
                             return std::string(LayoutOf(std::get<0>(test.param)).name) + "_" +
                                    std::get<1>(test.param).name;
                         });

// Backups are numbered from the newest. After the two writes, backup 1 is the state before
// max-money, with 2.Str already 99, and backup 2 is the state as it first was.
TEST(CliBackups, ListsWhatDiffersAndRestoreTakesItBack) {
    StateWithBackups state(SaveStateKind::RetroArch);
    ASSERT_EQ(Vazode({"set", state.file, "2.Str=99"}).status, ExitDone);
    ASSERT_EQ(Vazode({"max-money", state.file}).status, ExitDone);

    const Outcome listed = Vazode({"backups", state.file});
    ASSERT_EQ(listed.status, ExitDone) << listed.err;
    EXPECT_NE(listed.out.find("1 "), std::string::npos);
    // The line break right after the amount shows that money is the one difference of backup 1.
    EXPECT_NE(listed.out.find(" bytes: party.Money=52340\n"), std::string::npos) << listed.out;
    EXPECT_NE(listed.out.find(" bytes: party.Money=52340 2.Str=11\n"), std::string::npos)
        << listed.out;

    const Outcome json = Vazode({"backups", "--json", state.file});
    const nlohmann::json backups = nlohmann::json::parse(json.out)["backups"];
    ASSERT_EQ(backups.size(), 2u);
    // The JSON array counts from 0, so its entry 1 is backup 2.
    EXPECT_EQ(backups[1]["differs"], nlohmann::json({{"party.Money", 52340}, {"2.Str", 11}}));

    const Outcome restored = Vazode({"restore", state.file, "2"});
    ASSERT_EQ(restored.status, ExitDone) << restored.err;
    EXPECT_TRUE(SameBytes(ReadFileBytes(state.file), state.before));
    ASSERT_EQ(state.backups().size(), 3u) << "the state before the restore is kept too";

    // The restore has just kept a third backup, so the range in the message runs to 3 and not to
    // 2.
    const Outcome none = Vazode({"restore", state.file, "9"});
    EXPECT_EQ(none.status, ExitRefused);
    EXPECT_EQ(none.err,
              "vazode: " + state.file +
                  ": there is no backup 9; the backups are 1 to 3 (vazode backups FILE)\n");
}

// One backup damaged among good ones: it is listed with why, the others before and after it as
// ever, and it cannot be put back.
TEST(CliBackups, ADamagedBackupIsListedWithWhyAndIsNotRestored) {
    StateWithBackups state(SaveStateKind::RetroArch);
    ASSERT_EQ(Vazode({"set", state.file, "2.Str=99"}).status, ExitDone);
    ASSERT_EQ(Vazode({"max-money", state.file}).status, ExitDone);
    ASSERT_EQ(Vazode({"set", state.file, "1.Str=5"}).status, ExitDone);
    // Newest first: kept[0] is from before 1.Str=5, kept[1] from before max-money, kept[2] from
    // before the first write.
    const std::vector<Backup> kept = state.backups();
    ASSERT_EQ(kept.size(), 3u);
    const std::string garbage = "not a save state";
    WriteFileBytes(kept[1].path, Bytes(garbage.begin(), garbage.end()));
    // The state after all three writes, which the failed restore at the end must leave as it is.
    const Bytes now = ReadFileBytes(state.file);

    const Outcome listed = Vazode({"backups", state.file});
    ASSERT_EQ(listed.status, ExitDone) << listed.err;
    std::vector<std::string> lines;
    std::istringstream text(listed.out);
    for (std::string line; std::getline(text, line);) {
        lines.push_back(line);
    }
    ASSERT_EQ(lines.size(), 3u) << listed.out;
    // rfind from position 0 finds a match at the very start of the line or none.
    EXPECT_EQ(lines[0].rfind("1 ", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find(" bytes: 1.Str=42"), std::string::npos) << lines[0];
    // The size is that of the garbage, 16 bytes, so the line must describe the file as it now lies
    // in the folder.
    const std::string damagedAt =
        "2 " + kept[1].time + " UTC, " + std::to_string(garbage.size()) + " bytes: damaged: ";
    ASSERT_EQ(lines[1].rfind(damagedAt, 0), 0u) << lines[1];
    // The reason is taken from the listing and then expected word for word in the JSON and in the
    // restore's message, so all three must agree.
    const std::string why = lines[1].substr(damagedAt.size());
    EXPECT_NE(why.find("RetroArch"), std::string::npos) << why;
    EXPECT_NE(lines[2].find(" bytes: party.Money=52340 1.Str=42 2.Str=11"), std::string::npos)
        << lines[2];

    const Outcome json = Vazode({"backups", "--json", state.file});
    ASSERT_EQ(json.status, ExitDone) << json.err;
    const nlohmann::json backups = nlohmann::json::parse(json.out)["backups"];
    ASSERT_EQ(backups.size(), 3u);
    EXPECT_EQ(backups[1]["damaged"], why);
    EXPECT_FALSE(backups[1].contains("differs"));
    EXPECT_EQ(backups[1]["number"], 2);
    EXPECT_EQ(backups[0]["differs"], nlohmann::json({{"1.Str", 42}}));
    EXPECT_FALSE(backups[2].contains("damaged"));
    // The oldest backup precedes all three writes, so it differs in 1.Str, 2.Str and party.Money.
    EXPECT_EQ(backups[2]["differs"].size(), 3u);

    const Outcome restored = Vazode({"restore", state.file, "2"});
    // A backup that exists but is damaged is a file failure, unlike a number that no backup has,
    // which is refused.
    EXPECT_EQ(restored.status, ExitFileFailure);
    EXPECT_EQ(restored.err, "vazode: " + why + "\n");
    EXPECT_TRUE(SameBytes(ReadFileBytes(state.file), now));
    EXPECT_EQ(state.backups().size(), 3u) << "nothing was kept for a restore that did not happen";
}

// A backups folder that cannot be read is a failure, not a state without backups.
TEST(CliBackups, AFolderThatCannotBeReadIsAFailure) {
    StateWithBackups state(SaveStateKind::RetroArch);
    const std::filesystem::path folder = state.dir.file("state/velmora-vazode/backups");
    // Only the parent folder is made. The backups path itself becomes a plain file of three bytes,
    // which cannot be listed as a folder.
    std::filesystem::create_directories(folder.parent_path());
    WriteFileBytes(folder.string(), Bytes{1, 2, 3});
    for (const char* command : {"backups", "restore"}) {
        const Outcome outcome = Vazode({command, state.file});
        EXPECT_EQ(outcome.status, ExitFileFailure) << command << ": " << outcome.err;
        EXPECT_NE(outcome.err.find(folder.string()), std::string::npos) << outcome.err;
        EXPECT_EQ(outcome.err.find("no backup is kept"), std::string::npos) << outcome.err;
    }
    EXPECT_TRUE(SameBytes(ReadFileBytes(state.file), state.before));
}

} // namespace
