/*
 * Runs the vazode command line against save states built in memory and checks exit status, both
 * output streams and the file's bytes afterwards. The usual path is to build a SaveStateImage,
 * write it into a TempDir, run Vazode() on it, make the same edit to the image and compare its
 * bytes with the file. Where the process itself matters, as for a full disk or a closed pipe, the
 * built binary runs instead, and two competing saves run in child processes. Further tests check
 * how a kind is chosen from a file's name, and compare the packaged MIME types, desktop entry,
 * manuals and help with the KindLayouts table.
 */
#include "cli/InProcess.h"
#include "cli/Vazode.h"
#include "fixtures/OtherProgram.h"
#include "fixtures/SameBytes.h"
#include "fixtures/SampleParty.h"
#include "fixtures/SaveStateBuilder.h"
#include "layout/FileReads.h"
#include "layout/KindChoice.h"

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fnmatch.h>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string_view>
#include <sys/file.h>
#include <sys/wait.h>
#include <thread>
#include <tuple>
#include <unistd.h>
#include <vector>

using namespace fixtures;

namespace {

// "FILE" in an invocation stands for the save state under test.
std::vector<std::string> WithFile(std::vector<std::string> args, const std::string& file) {
    // The arguments came in by value, so the substitution leaves the shared table's own vectors as
    // they are. An argument is replaced when it equals FILE as a whole, not when it merely
    // contains it.
    for (std::string& arg : args) {
        if (arg == "FILE") {
            arg = file;
        }
    }
    return args;
}

using Edit = std::function<void(SaveStateImage&)>;

// One row of the table below: a command line and everything it must leave behind. The two texts
// may be left out, since an empty string is found in every output and so demands nothing.
struct Invocation {
    const char* name;
    std::vector<std::string> args;
    int status;
    Edit expected;          // applied to the sample; null: the file stays byte-identical
    std::string inOut = {}; // what standard output must contain
    std::string inErr = {}; // and standard error
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter. Without it a
// failing case would be shown as a dump of the struct's raw bytes.
void PrintTo(const Invocation& invocation, std::ostream* out) {
    *out << invocation.name;
}

// Each name becomes part of a test's name, so it must be unique and made of letters, digits and
// underscores. A row with a null edit demands an untouched file whatever its status: a refusal and
// a dry run both rely on that.
const Invocation Invocations[] = {
    {"set_of_every_shown_kind",
     {"set", "FILE", "2.Str=99", "1.Name=Abc", "3.RHand=Wight Slayer", "4.Row=back",
      "party.Money=5000", "1.Level=50", "2.Job=Ninja", "3.Lv8MaxMP=9"},
     ExitDone,
     [](SaveStateImage& image) {
         // The image takes stored bytes while the command line takes shown values, so some numbers
         // differ: level 50 is stored as 49, Wight Slayer as 37, Ninja as 21 and the back row as
         // 3.
         image.set(2, Field::Str, 99).setName(1, "Abc").set(3, Field::RHand, 37);
         image.set(4, Field::Row, 3).setParty(Field::Money, 5000).set(1, Field::Level, 49);
         image.set(2, Field::Job, 21).set(3, Field::Lv8MaxMP, 9);
     }},
    {"field_names_in_any_case_hex_numbers",
     {"set", "FILE", "1.str=$10", "2.ROW=Front", "party.capacity=0x20"},
     ExitDone,
     [](SaveStateImage& image) {
         // Both spellings of a hexadecimal number are covered: $10 is 16 and 0x20 is 32. The front
         // row is stored as 2.
         image.set(1, Field::Str, 16).set(2, Field::Row, 2).setParty(Field::Capacity, 32);
     }},
    {"an_empty_job_keeps_its_byte", {"set", "FILE", "1.Job="}, ExitDone, nullptr},
    {"max_money",
     {"max-money", "FILE"},
     ExitDone,
     [](SaveStateImage& image) { image.setParty(Field::Money, 9999999); },
     ": party.Money 52340 → 9999999\n"},
    {"max_jobs",
     {"max-jobs", "FILE"},
     ExitDone,
     [](SaveStateImage& image) { image.setParty(Field::JobsList, 255); }},
    {"max_capacity",
     {"max-capacity", "FILE"},
     ExitDone,
     [](SaveStateImage& image) { image.setParty(Field::Capacity, 255); }},
    {"restore_status",
     {"restore-status", "3", "FILE"},
     ExitDone,
     [](SaveStateImage& image) { image.set(3, Field::Status, 0); },
     ": 3.Status "},

    {"out_of_range_refuses_all",
     {"set", "FILE", "1.Str=5", "2.Str=300"},
     ExitRefused,
     nullptr,
     "",
     "2.Str=300: '300' is out of range (0 to 255); nothing was written"},
    {"level_zero_is_below_its_range",
     {"set", "FILE", "1.Level=0"},
     ExitRefused,
     nullptr,
     "",
     "'0' is out of range (1 to 256)"},
    {"not_a_number",
     {"set", "FILE", "1.Exp=12a"},
     ExitRefused,
     nullptr,
     "",
     "'12a' is not a valid integer value"},
    {"unknown_field",
     {"set", "FILE", "1.Luck=3"},
     ExitRefused,
     nullptr,
     "",
     "no field is called 'Luck'"},
    {"party_field_of_a_character",
     {"set", "FILE", "2.Money=3"},
     ExitRefused,
     nullptr,
     "",
     "Money belongs to the party"},
    {"character_field_of_the_party",
     {"set", "FILE", "party.Str=3"},
     ExitRefused,
     nullptr,
     "",
     "Str belongs to a character"},
    {"character_five", {"set", "FILE", "5.Str=3"}, ExitRefused, nullptr, "", "1.FIELD to 4.FIELD"},
    {"name_too_long",
     {"set", "FILE", "1.Name=Abcdefg"},
     ExitRefused,
     nullptr,
     "",
     "'Abcdefg' is longer than 6 letters"},
    {"name_without_glyph",
     {"set", "FILE", "1.Name=A-b"},
     ExitRefused,
     nullptr,
     "",
     "the character '-' cannot be stored in a name"},
    {"item_is_no_entry_and_the_nearest_is_offered",
     {"set", "FILE", "1.Head=wight slayr"},
     ExitRefused,
     nullptr,
     "",
     "'wight slayr' is not an entry of the list (did you mean Wight Slayer?)"},
    {"job_and_item_in_any_letter_case",
     {"set", "FILE", "1.Job=ninja", "1.Head=WIGHT SLAYER"},
     ExitDone,
     [](SaveStateImage& image) { image.set(1, Field::Job, 21).set(1, Field::Head, 37); }},
    {"an_item_with_its_trailing_blank_or_without",
     {"set", "FILE", "1.Misc=Sight", "2.Misc=Sight "},
     ExitDone,
     [](SaveStateImage& image) { image.set(1, Field::Misc, 254).set(2, Field::Misc, 254); }},
    {"a_name_standing_twice_in_any_case_is_its_first",
     {"set", "FILE", "1.Body=soft"},
     ExitDone,
     [](SaveStateImage& image) { image.set(1, Field::Body, 170); }},
    {"dry_run_prints_and_writes_nothing",
     {"set", "FILE", "2.Str=99", "party.Money=5000", "--dry-run"},
     ExitDone,
     nullptr,
     " → 99\n"},
    {"dry_run_of_a_quick_action",
     {"max-money", "FILE", "--dry-run"},
     ExitDone,
     nullptr,
     ": party.Money "},
    {"kind_before_the_command",
     {"--kind", "NESticle", "set", "FILE", "2.Str=99"},
     ExitDone,
     [](SaveStateImage& image) { image.set(2, Field::Str, 99); }},
    {"unknown_command_offers_the_nearest",
     {"shwo", "FILE"},
     ExitRefused,
     nullptr,
     "",
     "vazode: 'shwo' is no command (did you mean show?)"},
    {"row_is_front_or_back",
     {"set", "FILE", "1.Row=middle"},
     ExitRefused,
     nullptr,
     "",
     "'middle' is no row"},
    {"assigned_twice",
     {"set", "FILE", "1.Str=3", "1.str=4"},
     ExitRefused,
     nullptr,
     "",
     "assigned more than once"},
    {"no_equals_sign", {"set", "FILE", "1.Str"}, ExitRefused, nullptr, "", "FIELD=VALUE"},
    {"no_assignment", {"set", "FILE"}, ExitRefused, nullptr},
    {"no_such_character_to_restore", {"restore-status", "5", "FILE"}, ExitRefused, nullptr},
    {"unknown_kind", {"show", "FILE", "--kind", "snes9x"}, ExitRefused, nullptr},
    {"another_kind_named",
     {"set", "FILE", "--kind", "fceux", "1.Str=3"},
     ExitFileFailure,
     nullptr,
     "",
     "does not begin with FCSX"},
    {"unknown_command", {"grow", "FILE"}, ExitRefused, nullptr},
    {"help", {"--help"}, ExitDone, nullptr, "restore-status"},
    {"version", {"--version"}, ExitDone, nullptr, "vazode 1."},
};

// Holds no state, so the rows cannot influence one another: every run of the test makes its own
// directory and its own party.
class CliInvocation : public ::testing::TestWithParam<Invocation> {};

// Every invocation on the sample party: its exit status, what it says, and the file's bytes
// afterwards, whole: exactly the assigned bytes change, or none.
TEST_P(CliInvocation, ChangesExactlyWhatItSays) {
    // The order matters here: the file is written from the unedited image, the command runs, and
    // the image is edited after that to become the expectation.
    const Invocation& invocation = GetParam();
    TempDir dir;
    // This image serves twice, first as the content of the file and, once the row's edit has been
    // applied, as what the file must hold.
    SaveStateImage expected = SampleParty(SaveStateKind::NESticle);
    const std::string file = expected.writeTo(dir.file("party.st0"));
    const Outcome outcome = Vazode(WithFile(invocation.args, file));
    EXPECT_EQ(outcome.status, invocation.status) << outcome.err;
    EXPECT_NE(outcome.out.find(invocation.inOut), std::string::npos) << outcome.out;
    EXPECT_NE(outcome.err.find(invocation.inErr), std::string::npos) << outcome.err;
    // A refusal whose wording the row checks must also name the file it concerns. The misspelt
    // command is exempt, because its message speaks of the command and not of a file. Rows without
    // an expected text are not held to this.
    if (invocation.status == ExitRefused && !invocation.inErr.empty() &&
        invocation.args[0] != "shwo") {
        EXPECT_NE(outcome.err.find(file), std::string::npos) << "names the file: " << outcome.err;
    }
    // Searching backwards from position 0 can match at the very start and nowhere else, so this
    // tests that the message begins with the prefix.
    if (invocation.status != ExitDone) {
        EXPECT_EQ(outcome.err.rfind("vazode: ", 0), 0U) << "in the tool's words: " << outcome.err;
    }
    // An empty std::function counts as false, and calling it would throw. Without an edit the
    // expectation stays the sample as it was written.
    if (invocation.expected) {
        invocation.expected(expected);
    }
    // Comparing the whole file, and not just the edited fields, also catches a stray write
    // elsewhere in the state.
    EXPECT_TRUE(SameBytes(ReadFileBytes(file), expected.bytes()));
}

// The second argument names each case after its row, so a failure can be traced to the table by
// name and not by an index.
INSTANTIATE_TEST_SUITE_P(Vazode, CliInvocation, ::testing::ValuesIn(Invocations),
                         [](const auto& test) { return std::string(test.param.name); });

// Runs a show command and parses what it printed. The status is checked with EXPECT, since ASSERT
// cannot be used in a function that returns a value. If the output is not JSON, parse throws and
// the calling test fails.
nlohmann::json ShowJson(const std::vector<std::string>& args) {
    const Outcome outcome = Vazode(args);
    EXPECT_EQ(outcome.status, ExitDone) << outcome.err;
    return nlohmann::json::parse(outcome.out);
}

TEST(CliShow, JsonHasThePartyAsThePagesShowIt) {
    TempDir dir;
    const SaveStateImage party = SampleParty(SaveStateKind::NESticle);
    const std::string file = party.writeTo(dir.file("party.st0"));
    const nlohmann::json shown = ShowJson({"show", file, "--json"});
    EXPECT_EQ(shown["file"], file);
    EXPECT_EQ(shown["kind"], "nesticle");
    EXPECT_EQ(shown["party"]["Money"], 52340);
    ASSERT_EQ(shown["characters"].size(), 4u);
    const nlohmann::json& first = shown["characters"][0];
    EXPECT_EQ(first["character"], 1);
    // Names are shown at their full width of six letters, so a five-letter name ends in one blank.
    EXPECT_EQ(first["Name"], "Orrin ");
    EXPECT_EQ(first["Job"], "Knight");
    // Level and Skill are shown one higher than the byte stored for them, hence the added 1 on
    // both lines.
    EXPECT_EQ(first["Level"], party.get(1, Field::Level) + 1);
    EXPECT_EQ(first["Skill"], party.get(1, Field::Skill) + 1);
    EXPECT_EQ(first["Head"], "Viking Helm");
    EXPECT_EQ(first["Row"], party.get(1, Field::Row) == 3 ? "back" : "front");
    // The object holds the key "character" plus one key for each field of the table except the
    // three that belong to the party: Money, Capacity and JobsList. A field added to the table
    // must therefore show up here too.
    EXPECT_EQ(first.size(), 1 + FieldTable.size() - 3) << "every character field, once";
}

TEST(CliShow, JsonShowsAByteBeyondTheListAsNull) {
    TempDir dir;
    SaveStateImage party = SampleParty(SaveStateKind::NESticle);
    // Job 40 has no entry in the list and Row 7 is neither of the two row bytes. The two are shown
    // differently: the job becomes null, while the row falls back to "front".
    party.set(2, Field::Job, 40).set(2, Field::Row, 7);
    const std::string file = party.writeTo(dir.file("party.st0"));
    // The element is copied out, not held by reference, because the parsed document it lies in is
    // a temporary that ends with this statement.
    const nlohmann::json second = ShowJson({"show", file, "--json"})["characters"][1];
    EXPECT_TRUE(second["Job"].is_null());
    EXPECT_EQ(second["Row"], "front");
}

// The text form is one assignment a line, so a shown party set back changes no byte.
TEST(CliShow, TextIsAssignmentsThatSetChangesNothingWith) {
    TempDir dir;
    SaveStateImage party = SampleParty(SaveStateKind::NESticle);
    // "Phil" with the game's glyph for "il" shows as seven letters, more than a name can be
    // typed with; as it shows, it is no change.
    party.setNameBytes(4, {0x99, 0xAB, 205, 0xFF, 0xFF, 0xFF});
    const std::string file = party.writeTo(dir.file("party.st0"));
    const Outcome shown = Vazode({"show", file});
    ASSERT_EQ(shown.status, ExitDone);
    // The vector becomes one command line: the command, the file, then each shown line as one
    // argument. Splitting at line breaks alone keeps blanks inside a value, such as "Wight
    // Slayer", and the blanks that end a short name.
    std::vector<std::string> set{"set", file};
    std::istringstream lines(shown.out);
    for (std::string line; std::getline(lines, line);) {
        set.push_back(line);
    }
    // Counts the command and the file (2), the party's fields (3), and for each of the four
    // characters every remaining field of the table. A line missing from the text would pass the
    // byte comparison unnoticed, so the number is checked as well.
    EXPECT_EQ(set.size(), 2 + 3 + 4 * (FieldTable.size() - 3));
    const Outcome setBack = Vazode(set);
    EXPECT_EQ(setBack.status, ExitDone) << setBack.err;
    EXPECT_TRUE(SameBytes(ReadFileBytes(file), party.bytes()));
    // The same text goes in once more through standard input, which the lone "-" asks for and the
    // second argument of Vazode supplies.
    EXPECT_EQ(Vazode({"set", file, "-"}, shown.out).status, ExitDone) << "show | set";
    EXPECT_TRUE(SameBytes(ReadFileBytes(file), party.bytes()));
}

// The parameter is the kind itself, so a kind returned by AllKinds() is tested without a row of
// its own.
class CliEveryKind : public ::testing::TestWithParam<SaveStateKind> {};

// Every kind by its file name alone (a RetroArch state by its signature too): exactly the
// assigned bytes change, and show reads them back.
TEST_P(CliEveryKind, SetsAndShowsByFileName) {
    const SaveStateKind kind = GetParam();
    TempDir dir;
    SaveStateImage expected = SampleParty(kind);
    // The sample's file name has to be enough to tell the kind, for no --kind is passed to either
    // command below.
    const std::string file = expected.writeTo(dir.file(SampleFileName(kind)));
    const Outcome set = Vazode({"set", file, "4.Name=Zed", "2.Lv3CurMP=7", "party.JobsList=9"});
    ASSERT_EQ(set.status, ExitDone) << set.err;
    // The same three edits are made to the image through this kind's layout, so the comparison
    // shows that vazode writes to the same places as the image does.
    expected.setName(4, "Zed").set(2, Field::Lv3CurMP, 7).setParty(Field::JobsList, 9);
    EXPECT_TRUE(SameBytes(ReadFileBytes(file), expected.bytes()));
    const nlohmann::json shown = ShowJson({"show", file, "--json"});
    EXPECT_EQ(shown["kind"], KindName(kind));
    // "Zed" comes back with three blanks, padded to the six letters of a name.
    EXPECT_EQ(shown["characters"][3]["Name"], "Zed   ");
    EXPECT_EQ(shown["characters"][1]["Lv3CurMP"], 7);
    EXPECT_EQ(shown["party"]["JobsList"], 9);
    // A character that was not named in the command must still show the sample's name.
    EXPECT_EQ(shown["characters"][0]["Name"], "Orrin ");
}

INSTANTIATE_TEST_SUITE_P(Vazode, CliEveryKind, ::testing::ValuesIn(AllKinds()),
                         [](const auto& test) {
                             // Names each case after its emulator. GoogleTest accepts letters,
                             // digits and underscores there, so an emulator's name in the table
                             // must keep to them for this suite.
                             return std::string(LayoutOf(test.param).emulator);
                         });

TEST(CliFileFailure, EachFailureSaysWhyAndAHeldFileIsBusy) {
    TempDir dir;
    const SaveStateImage party = SampleParty(SaveStateKind::NESticle);
    // Three hundred bytes from the start of a good state make a file whose name fits its kind but
    // whose content ends too early.
    const std::string shortFile = dir.file("short.st0");
    const Bytes start(party.bytes().begin(), party.bytes().begin() + 300);
    WriteFileBytes(shortFile, start);
    const std::string damaged = dir.file("damaged.fc0");
    // Half of an FCEUX state: the beginning is intact and the rest is gone, unlike the short file
    // above, which is of another kind.
    Bytes fceux = SampleParty(SaveStateKind::Fceux).bytes();
    fceux.resize(fceux.size() / 2);
    WriteFileBytes(damaged, fceux);
    const std::string folder = dir.file("folder.st0");
    std::filesystem::create_directory(folder);
    const std::string held = party.writeTo(dir.file("held.st0"));
    // A flock lock belongs to the open file and not to the process. Vazode runs in this same
    // process but opens the file anew, so it meets the lock as it would meet another program's.
    const int holder = ::open(held.c_str(), O_RDONLY);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0); // as an emulator still running with it
    // The lock is advisory, so plain reads still work. These bytes are what the file must hold
    // after the commands that found it busy.
    const Bytes heldBytes = ReadFileBytes(held);

    // One row for each failure. Empty bytes mean there is no file content to compare, as for a
    // missing file or a folder. An empty reason leaves the wording open, and then the message need
    // only name the file and start with the prefix.
    const struct {
        std::vector<std::string> args;
        std::string file;
        Bytes bytes;
        int status;
        std::string why;
    } cases[] = {
        {{"show", dir.file("none.st0")}, dir.file("none.st0"), {}, ExitFileFailure, "no such file"},
        {{"show", folder}, folder, {}, ExitFileFailure, "it is a folder"},
        {{"set", shortFile, "1.Str=3"}, shortFile, start, ExitFileFailure, ""},
        {{"max-money", shortFile}, shortFile, start, ExitFileFailure, ""},
        {{"set", damaged, "1.Str=3"}, damaged, fceux, ExitFileFailure, ""},
        {{"set", held, "1.Str=3"}, held, heldBytes, ExitFileBusy, "another program holds it"},
        {{"max-money", held}, held, heldBytes, ExitFileBusy, "another program holds it"},
    };
    for (const auto& c : cases) {
        const Outcome outcome = Vazode(c.args);
        EXPECT_EQ(outcome.status, c.status) << c.args[0] << " " << c.file << ": " << outcome.err;
        EXPECT_NE(outcome.err.find(c.file), std::string::npos) << outcome.err;
        EXPECT_NE(outcome.err.find(c.why), std::string::npos) << outcome.err;
        EXPECT_EQ(outcome.err.rfind("vazode: ", 0), 0U) << outcome.err;
        // Commands that would write must leave the file as it was: a failure part way may not cost
        // the user the old state.
        if (!c.bytes.empty()) {
            EXPECT_TRUE(SameBytes(ReadFileBytes(c.file), c.bytes)) << c.file;
        }
    }
    ::close(holder);
}

// What vazode prints must reach its reader; a full disk is a failure, as the real program meets it
// (standard output on /dev/full).
TEST(CliOutput, AnOutputThatCannotBeWrittenIsAFailure) {
    TempDir dir;
    const std::string file = SampleParty(SaveStateKind::NESticle).writeTo(dir.file("party.st0"));
    const std::vector<std::vector<std::string>> calls = {
        {"show", file}, {"show", file, "--json"}, {"--help"}, {"max-money", file}};
    for (const std::vector<std::string>& args : calls) {
        // The built binary runs through a shell here, because what is tested is its real standard
        // output, redirected to a device that refuses every write.
        std::string command = std::string(VELMORA_VAZODE_BINARY);
        for (const std::string& arg : args) {
            // The quotes make the shell pass each argument whole. They hold as long as no argument
            // contains a single quote itself.
            command += " '" + arg + "'";
        }
        const std::string errFile = dir.file("err.txt");
        // Writes to /dev/full fail as on a full disk. Standard error goes to a file instead, so
        // that the message about it can still be read.
        const int status = std::system((command + " >/dev/full 2>" + errFile).c_str());
        // std::system returns a wait status and not the exit status. WEXITSTATUS has a meaning
        // only after a normal exit, so that is asserted first.
        ASSERT_TRUE(WIFEXITED(status)) << command;
        EXPECT_EQ(WEXITSTATUS(status), ExitFileFailure) << command;
        const Bytes said = ReadFileBytes(errFile);
        EXPECT_NE(std::string(said.begin(), said.end())
                      .find("vazode: cannot write the output: no space left on the disk"),
                  std::string::npos)
            << command << ": " << std::string(said.begin(), said.end());
    }
}

// A reader that closed the pipe before vazode wrote (`vazode show f | head -c1` once head is
// gone) is a failure to say, exit 2, as for a full disk; not a silent end by SIGPIPE.
TEST(CliOutput, AClosedPipeIsAFailureSaidNotASilentSignal) {
    TempDir dir;
    const std::string file = SampleParty(SaveStateKind::NESticle).writeTo(dir.file("party.st0"));
    const std::string errFile = dir.file("err.txt");
    int pipe[2];
    // The read end is closed before the child starts, so no process holds one and the child's
    // first write to the pipe fails. With a reader still open, the output could sit in the pipe's
    // buffer and the command would succeed.
    ASSERT_EQ(::pipe(pipe), 0);
    ::close(pipe[0]);
    // The body runs in the child and does not return. If execl fails, _exit(127) ends the child
    // there, so it does not go on to run the rest of the tests, and 127 cannot be mistaken for the
    // expected status.
    ChildProcess vazode([&](const auto& ready) {
        ready();
        // An ignored signal stays ignored across exec. A test runner that ignores SIGPIPE would
        // thus hide the silent death this test is about, so the default is restored first.
        std::signal(SIGPIPE, SIG_DFL); // as a shell starts it, whatever this test's runner does
        const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(pipe[1], STDOUT_FILENO);
        ::dup2(err, STDERR_FILENO);
        ::execl(VELMORA_VAZODE_BINARY, "vazode", "show", file.c_str(), nullptr);
        ::_exit(127);
    });
    ::close(pipe[1]);
    // An empty optional compares unequal to any status, so a child killed by a signal fails the
    // comparison below without a check of its own.
    const std::optional<int> status =
        vazode.waitForExit(std::chrono::seconds(30)); // none: a signal
    EXPECT_EQ(status, ExitFileFailure);
    const Bytes said = ReadFileBytes(errFile);
    EXPECT_EQ(std::string(said.begin(), said.end()),
              "vazode: cannot write the output: its reader has closed it\n");
}

// A file name may hold a line break or a terminal's escape; a message writes them out, so that
// each message is one line and the terminal is told nothing.
TEST(CliOutput, ControlCharactersOfAFileNameAreWrittenOut) {
    TempDir dir;
    // Pairs a raw name with the form a message must give it. The first would otherwise forge a
    // second line that looks like a message of vazode. In the last, the literal is split because a
    // hexadecimal escape takes every hexadecimal digit after it, and the "2" would be swallowed.
    // The two bytes are U+009B in UTF-8, a control character without any byte below 0x20.
    const struct {
        std::string name, shown;
    } cases[] = {
        {"a\nvazode: b.st0", "a\\nvazode: b.st0"},
        {"a\x1b[2Jb.st0", "a\\x1b[2Jb.st0"},
        {"a\tb\rc.st0", "a\\tb\\rc.st0"},
        {"a\xC2\x9B"
         "2Jb.st0",
         "a\\u009b2Jb.st0"},
    };
    for (const auto& c : cases) {
        // This call must come before the file is written: the same name is used first for a file
        // that does not exist and then for one that does.
        const Outcome missing = Vazode({"show", dir.file(c.name)});
        EXPECT_EQ(missing.status, ExitFileFailure);
        EXPECT_EQ(missing.err,
                  "vazode: Cannot open file " + dir.file(c.shown) + ": no such file\n");
        const std::string file = SampleParty(SaveStateKind::NESticle).writeTo(dir.file(c.name));
        const Outcome dryRun = Vazode({"max-money", file, "--dry-run"});
        EXPECT_EQ(dryRun.status, ExitDone) << dryRun.err;
        // Standard output has to follow the same rule as the error message, so the file's name is
        // checked in the report of a change too.
        EXPECT_EQ(dryRun.out, dir.file(c.shown) + ": party.Money 52340 → 9999999\n");
    }
}

// A dry run says what would change, and also when the save itself could not write the file.
TEST(CliSet, ADryRunSaysWhenTheFileCouldNotBeWritten) {
    TempDir dir;
    // The directory is opened to everyone so that the unprivileged user can reach the file. The
    // refusal must come from the file's own mode, 0444, which allows reading but not writing.
    std::filesystem::permissions(dir.path(), std::filesystem::perms::all);
    const std::string file = SampleParty(SaveStateKind::NESticle).writeTo(dir.file("party.st0"));
    ::chmod(file.c_str(), 0444);
    const Bytes before = ReadFileBytes(file);
    // Permission bits do not stop root, so the commands have to run as another user for the
    // refusal to happen at all. The body folds its checks into one bool, which is judged out here.
    EXPECT_TRUE(AsUnprivilegedUser([&] {
        const Outcome set = Vazode({"set", file, "2.Str=99", "--dry-run"});
        const Outcome action = Vazode({"max-money", file, "--dry-run"});
        const std::string refused = "vazode: Cannot open file " + file + ": permission denied\n";
        // Both streams count: the change is still printed on standard output, while the refusal
        // goes to standard error and sets the status.
        return set.status == ExitFileFailure && set.out.find(" → 99\n") != std::string::npos &&
               set.err == refused && action.status == ExitFileFailure &&
               action.out.find(" → 9999999\n") != std::string::npos && action.err == refused;
    }));
    EXPECT_EQ(ReadFileBytes(file), before);
}

TEST(CliShow, JsonOfAFileNameThatIsNotUtf8ReplacesItsStrayBytes) {
    TempDir dir;
    // The byte 0xFF cannot occur in UTF-8, yet a file name on Linux may contain it. JSON text must
    // be valid Unicode, so the name cannot be printed as it stands.
    const std::string file = SampleParty(SaveStateKind::NESticle).writeTo(dir.file("bad\xff.st0"));
    const Outcome outcome = Vazode({"show", file, "--json"});
    ASSERT_EQ(outcome.status, ExitDone) << outcome.err;
    const nlohmann::json shown = nlohmann::json::parse(outcome.out);
    // The stray byte comes back as U+FFFD, the replacement character, whose UTF-8 form is the
    // three bytes EF BF BD. The rest of the name is unchanged.
    EXPECT_EQ(shown["file"], dir.file("bad\xEF\xBF\xBD.st0"));
    EXPECT_EQ(shown["kind"], "nesticle");
}

// --- the kind from a file's name --------------------------------------------------------------

TEST(KindChoice, FromTheNameOrThePatternOfOneKind) {
    TempDir dir;
    // These two files exist so that their content can be looked at. Their names match both *.st*
    // and *.state*. The RetroArch one is settled by its signature, while the other stays ambiguous
    // and must be refused.
    const std::string retroArch =
        SampleParty(SaveStateKind::RetroArch).writeTo(dir.file("a.state"));
    const std::string nesticleAsState =
        SampleParty(SaveStateKind::NESticle).writeTo(dir.file("b.state"));
    // Most of these files do not exist, so their names alone must decide. An upper-case extension
    // is accepted, "st0" without a dot is not, and a kind given by name wins over the extension:
    // game.st0 with "FCEUX" is taken as FCEUX.
    const struct {
        std::string file;
        std::optional<std::string_view> name;
        std::optional<SaveStateKind> kind; // none: refused
        std::string_view refusal;
    } cases[] = {
        {"dir/save.ss0", std::nullopt, SaveStateKind::NESten, ""},
        {"SAVE.ST3", std::nullopt, SaveStateKind::NESticle, ""},
        {"save.rs9", std::nullopt, SaveStateKind::Rocknes, ""},
        {"game.fc5", std::nullopt, SaveStateKind::Fceux, ""},
        {"game.mca", std::nullopt, SaveStateKind::Mednafen, ""},
        {"game.nst", std::nullopt, SaveStateKind::Nestopia, ""},
        {retroArch, std::nullopt, SaveStateKind::RetroArch, ""},
        {"game.st0", "FCEUX", SaveStateKind::Fceux, ""},
        {nesticleAsState, std::nullopt, std::nullopt,
         "matches several save-state kinds (nesticle (*.st*), retroarch (*.state*)); name one"},
        {"notes.txt", std::nullopt, std::nullopt, "matches the pattern of no save-state kind"},
        {"st0", std::nullopt, std::nullopt, "no save-state kind"},
        {"game.st0", "nes", std::nullopt,
         "The kind 'nes' named for game.st0 is no save-state kind"},
    };
    for (const auto& c : cases) {
        if (c.kind) {
            // The last argument is the advice that ends an ambiguous refusal; it reappears as ";
            // name one" in the expected text above.
            EXPECT_EQ(ChooseKind(c.file, c.name, "name one"), *c.kind) << c.file;
            continue;
        }
        // A refusal must be thrown as EKindChoiceError. Returning a kind is reported by name of
        // the file, and an exception of another type is not caught here and fails the test.
        try {
            ChooseKind(c.file, c.name, "name one");
            ADD_FAILURE() << c.file << " was not refused";
        } catch (const EKindChoiceError& refused) {
            EXPECT_NE(std::string(refused.what()).find(c.refusal), std::string::npos)
                << refused.what();
        }
    }
}

} // namespace

namespace {

// Takes the bytes over one by one, with no conversion, so text in UTF-8 and line breaks stay as
// they are in the file.
std::string TextOf(const std::string& path) {
    const Bytes bytes = ReadFileBytes(path);
    return {bytes.begin(), bytes.end()};
}

} // namespace

// The file manager offers the editor for every kind it opens: a MIME type of the kind's pattern,
// listed by the desktop entry.
TEST(CliSet, AValueAsTheFieldShowsItLeavesItsBytesAsStored) {
    TempDir dir;
    SaveStateImage party = SampleParty(SaveStateKind::NESticle);
    // Each byte shows as something that set would store differently. Two items are called "Soft",
    // and the name alone would give 170, not 218. Row 7 shows as front, which is written as 2. Job
    // 200 is beyond the list and is given back as an empty value.
    party.set(1, Field::Misc, 218).set(2, Field::Row, 7).set(3, Field::Job, 200);
    party.setNameBytes(4, {0x8A, 0x8B, 0x01, 0x02, 0x03, 0x04});
    const std::string file = party.writeTo(dir.file("party.st0"));
    const nlohmann::json shown = ShowJson({"show", file, "--json"});
    // The name is taken from show's own output, so it is exactly the text a user would copy,
    // whatever those bytes look like.
    const std::string name = shown["characters"][3]["Name"];
    // The strength is a real change among the unchanged ones. It makes the command write the file,
    // so the comparison covers bytes that went through a save and not a file left alone.
    const Outcome set =
        Vazode({"set", file, "1.Misc=Soft", "2.Row=front", "3.Job=", "4.Name=" + name, "1.Str=1"});
    ASSERT_EQ(set.status, ExitDone) << set.err;
    party.set(1, Field::Str, 1);
    EXPECT_TRUE(SameBytes(ReadFileBytes(file), party.bytes()));
}

// A byte written into a compressed stream would leave a state that no longer inflates.
TEST(CliSet, AnInPlaceKindRefusesACompressedStateAndWritesNothing) {
    TempDir dir;
    const std::string file = dir.file("autosave.mca");
    const Bytes state = ReadFileBytes(std::string(VELMORA_TEST_DATA_DIR) + "/mednafen-auto.mca");
    WriteFileBytes(file, state);
    // Each of these kinds is named outright, so the name's extension has no say and the content
    // alone can bring the refusal.
    for (const char* kind : {"nesticle", "rocknes", "nesten"}) {
        const Outcome set = Vazode({"set", file, "--kind", kind, "1.Str=5"});
        EXPECT_EQ(set.status, ExitFileFailure) << kind;
        // The text stops before the name of the requested kind, so one check fits all three.
        EXPECT_NE(set.err.find(file + " is a save state of Mednafen, not of "), std::string::npos)
            << set.err;
        EXPECT_TRUE(SameBytes(state, ReadFileBytes(file))) << kind;
    }
}

// A MAME state's name matches NESticle's pattern alone: read as one, it would show nonsense, and a
// save would write into its zlib stream.
TEST(CliSet, AStateOfAnEmulatorThatIsNoKindIsRefusedAndNothingWritten) {
    TempDir dir;
    const std::string file = dir.file("party.sta");
    const Bytes& mame = ForeignStateOf("MAME").bytes;
    WriteFileBytes(file, mame);
    // Reading commands are tried as well as writing ones, and a dry run too: all four must refuse
    // before anything is shown.
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"show", "FILE"},
                                               {"show", "FILE", "--json"},
                                               {"set", "FILE", "1.Str=5"},
                                               {"set", "FILE", "party.Money=5", "--dry-run"}}) {
        const Outcome outcome = Vazode(WithFile(args, file));
        EXPECT_EQ(outcome.status, ExitFileFailure) << args[0];
        // Standard output must be empty, so a script that reads it gets no half-shown party before
        // the error.
        EXPECT_EQ(outcome.out, "") << args[0];
        EXPECT_EQ(outcome.err, "vazode: " + file + " is a save state of MAME, not of NESticle\n");
        EXPECT_TRUE(SameBytes(mame, ReadFileBytes(file))) << args[0];
    }
}

// Two savers started together on one state: each either keeps its edit or is told that the file
// changed since it read it; never do both succeed with one edit lost.
TEST(CliSet, TwoSavesAtOnceNeverBothSucceedWithAnEditLost) {
    TempDir dir;
    const std::string file = dir.file("party.fc0");
    // Whether the two saves overlap depends on the scheduler, so one round proves little; a
    // hundred give the race many chances to occur.
    for (int round = 0; round < 100; ++round) {
        // The state is written afresh each round. Otherwise an edit kept from the round before
        // could pass for one made in this round.
        WriteFileBytes(file, SampleParty(SaveStateKind::Fceux).bytes());
        // The pipe is a starting gate. Both children block reading from it, and nothing is ever
        // written: the read ends when the last write end is closed, which frees both at nearly the
        // same moment. That is why each child first closes the write end it inherited.
        int start[2];
        ASSERT_EQ(::pipe(start), 0);
        const auto saver = [&](const std::string& assignment, const std::string& report) {
            // The two strings are captured by copy, since saver's parameters end when it returns
            // while the ChildProcess lives on. The rest is captured by reference and outlives the
            // round's children.
            return std::make_unique<ChildProcess>([&, assignment, report](const auto& ready) {
                ::close(start[1]);
                ready();
                char go = 0;
                (void)!::read(start[0], &go, 1);
                const Outcome outcome = Vazode({"set", file, assignment});
                // The child's memory is not shared with the test, so its message travels through a
                // file and its status through the exit code. _exit ends the child without running
                // destructors, so its copy of the TempDir does not clean up under the other saver.
                WriteFileBytes(report, Bytes(outcome.err.begin(), outcome.err.end()));
                ::_exit(outcome.status);
            });
        };
        // The two edits touch different fields, so both can be present in the final file. If one
        // is missing, it was overwritten and not merely replaced by a newer value.
        const auto money = saver("party.Money=4242", dir.file("money.err"));
        const auto capacity = saver("party.Capacity=77", dir.file("capacity.err"));
        ::close(start[0]);
        ::close(start[1]); // both go
        const std::optional<int> moneyStatus = money->waitForExit(std::chrono::seconds(30));
        const std::optional<int> capacityStatus = capacity->waitForExit(std::chrono::seconds(30));
        ASSERT_TRUE(moneyStatus && capacityStatus) << "round " << round;
        // Read after both children have ended, so this is the final state of the file.
        const nlohmann::json shown = ShowJson({"show", file, "--json"});
        const bool moneyKept = shown["party"]["Money"] == 4242;
        const bool capacityKept = shown["party"]["Capacity"] == 77;
        // Both success and failure are allowed here, but each must be honest. If one saver
        // finishes before the other reads, both succeed and both edits are there. If they overlap,
        // the one that failed must have been told why.
        for (const auto& [status, kept, report] :
             {std::tuple{*moneyStatus, moneyKept, dir.file("money.err")},
              std::tuple{*capacityStatus, capacityKept, dir.file("capacity.err")}}) {
            const Bytes said = ReadFileBytes(report);
            const std::string message(said.begin(), said.end());
            if (status == ExitDone) {
                EXPECT_TRUE(kept) << "round " << round << ": a save succeeded and its edit is lost";
            } else {
                // Being overtaken by another save counts as a file failure, not as a busy file,
                // and the message must tell the user what to do next.
                EXPECT_EQ(status, ExitFileFailure) << message;
                EXPECT_NE(message.find(" changed since it was loaded; load it again"),
                          std::string::npos)
                    << message;
            }
        }
    }
}

namespace {

// The packaged files spell their types by this rule, so a layout named fceux gives
// application/x-fceux-save-state.
std::string MimeTypeOf(const KindLayout& layout) {
    return "application/x-" + std::string(layout.name) + "-save-state";
}

// Whether the text holds the word on its own, not as a part of a longer name ("nes" in "nesten").
bool HasWord(const std::string& text, std::string_view word) {
    // The cast is needed because isalnum is undefined for a negative char, which a byte of UTF-8
    // text can be.
    const auto isPart = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; };
    // After a match inside a longer name the search goes on one character later, so a later
    // occurrence that stands alone is still found.
    for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
        const std::size_t end = at + word.size();
        // Looks at the neighbours on both sides; the start and the end of the text count as
        // boundaries. Looking for "nes" in "a nes" gives at 2 and end 5: a blank before, the end
        // after, so it counts. In "nesten" the "t" after it rules it out.
        if ((at == 0 || !isPart(text[at - 1])) && (end == text.size() || !isPart(text[end]))) {
            return true;
        }
    }
    return false;
}

// Every text between an opening and a closing mark, in their order.
std::vector<std::string> Between(const std::string& text, const std::string& open,
                                 const std::string& close) {
    std::vector<std::string> found;
    for (std::size_t at = text.find(open); at != std::string::npos; at = text.find(open, at)) {
        // Moves past the opening mark, so the text collected begins right behind it.
        at += open.size();
        const std::size_t end = text.find(close, at);
        // An opening mark with no closing one ends the search, and the unfinished tail is dropped.
        if (end == std::string::npos) {
            break;
        }
        found.push_back(text.substr(at, end - at));
        // The search resumes at the closing mark and not behind it, so one mark can close a text
        // and open the next. With ";" for both, ";a;b;" gives "a" and then "b", and the last ";"
        // finds no partner.
        at = end;
    }
    return found;
}

// Sorts its own copy, so lists can be compared whatever their order. Duplicates are kept on
// purpose: a list that names a kind twice is unequal to one that names it once.
std::vector<std::string> Sorted(std::vector<std::string> list) {
    std::sort(list.begin(), list.end());
    return list;
}

// The expectation for every packaged list, built from the table itself so that a new kind changes
// it without an edit here.
std::vector<std::string> EveryKindsMimeType() {
    std::vector<std::string> types;
    for (const KindLayout& layout : KindLayouts) {
        types.push_back(MimeTypeOf(layout));
    }
    return Sorted(types);
}

// A signature as the MIME file writes a string match: a byte no one can type in octal.
std::string MimeString(std::string_view signature) {
    std::string written;
    for (const char c : signature) {
        // Made unsigned before the comparison and the shifts: where char is signed, a byte of 0x80
        // or more would be negative and its octal digits wrong.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte >= 0x7F) {
            // Three octal digits, the highest first. The byte 0x1A is 26: 26 >> 6 is 0, (26 >> 3)
            // & 7 is 3 and 26 & 7 is 2, so it is written as \032.
            const char octal[] = {'\\', static_cast<char>('0' + (byte >> 6)),
                                  static_cast<char>('0' + ((byte >> 3) & 7)),
                                  static_cast<char>('0' + (byte & 7)), '\0'};
            written += octal;
        } else {
            written += c;
        }
    }
    return written;
}

} // namespace

// A kind added to the table and left out of a list would leave its files unknown to the file
// manager or the software centre: each list holds the table's kinds, no more and none twice.
TEST(DesktopIntegration, TheMimeFileTheEntryAndThePageListExactlyTheTablesKinds) {
    const std::string mime = TextOf(VELMORA_KIND_FILES_DIR "/velmora-vazode.xml");
    const std::string entry = TextOf(VELMORA_KIND_FILES_DIR "/org.velmora.vazode.desktop");
    const std::string page = TextOf(VELMORA_KIND_FILES_DIR "/org.velmora.vazode.metainfo.xml");
    EXPECT_EQ(Sorted(Between(mime, "<mime-type type=\"", "\"")), EveryKindsMimeType());
    // The opening mark begins with a line break, so a key that merely ends in "MimeType" is not
    // taken for it. The break added at the end closes the line even if the file does not end with
    // one.
    const std::vector<std::string> opened = Between(entry + "\n", "\nMimeType=", "\n");
    // Asserted, not just expected, because front() on an empty vector below would be undefined.
    ASSERT_EQ(opened.size(), 1u) << entry;
    // The entry separates its types with semicolons and ends the list with one. A semicolon put in
    // front gives the first type an opening mark, and Between then lets each separator serve both
    // its neighbours.
    EXPECT_EQ(Sorted(Between(";" + opened.front(), ";", ";")), EveryKindsMimeType());
    EXPECT_EQ(Sorted(Between(page, "<mediatype>", "</mediatype>")), EveryKindsMimeType());
}

// A file is told by its content where its name says nothing: each kind's type names its emulator,
// globs its pattern and matches its signatures at the start, and a kind without one has no magic.
TEST(DesktopIntegration, EachKindsMimeTypeNamesItsEmulatorAndMatchesItsSignatures) {
    const std::string mime = TextOf(VELMORA_KIND_FILES_DIR "/velmora-vazode.xml");
    for (const KindLayout& layout : KindLayouts) {
        const std::vector<std::string> blocks =
            Between(mime, "<mime-type type=\"" + MimeTypeOf(layout) + "\">", "</mime-type>");
        // Exactly one block per type: a missing one would leave nothing to inspect, and a second
        // could contradict the first.
        ASSERT_EQ(blocks.size(), 1u) << layout.emulator;
        const std::string& block = blocks.front();
        EXPECT_NE(block.find("<comment>" + std::string(layout.emulator) + " save state</comment>"),
                  std::string::npos)
            << block;
        std::vector<std::string> signatures;
        // An empty signature stands for an unused place in the layout and is skipped, so it does
        // not ask for a match on an empty string.
        for (const std::string_view signature : layout.signatures) {
            if (!signature.empty()) {
                signatures.push_back(MimeString(signature));
            }
        }
        EXPECT_EQ(Sorted(Between(block, "<match type=\"string\" offset=\"0\" value=\"", "\"/>")),
                  Sorted(signatures))
            << layout.emulator;
        // Goes both ways: a kind with signatures needs a magic element, and one without may not
        // have an empty one left over.
        EXPECT_EQ(block.find("<magic") != std::string::npos, !signatures.empty()) << block;
    }
}

// Where the user reads which kinds there are: both manual pages and the help of every command that
// takes --kind name each kind as --kind takes it, and the pattern that tells it without.
TEST(DesktopIntegration, EveryManualAndHelpNamesEachKindAndItsPattern) {
    std::vector<std::pair<std::string, std::string>> texts{
        {"vazode.1", TextOf(VELMORA_KIND_FILES_DIR "/man/vazode.1")},
        {"velmora-vazode.1", TextOf(VELMORA_KIND_FILES_DIR "/man/velmora-vazode.1")},
    };
    // Lists the commands whose help is checked; a new command that takes --kind has to be added
    // here by hand.
    for (const char* command :
         {"show", "set", "max-money", "max-jobs", "max-capacity", "restore-status"}) {
        const Outcome help = Vazode({command, "--help"});
        ASSERT_EQ(help.status, ExitDone) << command;
        texts.emplace_back(std::string("vazode ") + command + " --help", help.out);
    }
    // Name and pattern must each stand alone in the text, so a kind is not counted as documented
    // because its name is part of a longer one.
    for (const auto& [source, text] : texts) {
        for (const KindLayout& layout : KindLayouts) {
            EXPECT_TRUE(HasWord(text, layout.name)) << source << " lacks " << layout.name;
            EXPECT_TRUE(HasWord(text, layout.pattern)) << source << " lacks " << layout.pattern;
        }
    }
}

// The package's own words, in the package manager and in the software centre, name every emulator
// whose states the editor opens.
TEST(DesktopIntegration, ThePackageDescriptionsNameEveryEmulator) {
    const std::string cmake = TextOf(VELMORA_PACKAGING_DIR "/../cmake/Packaging.cmake");
    const std::string page = TextOf(VELMORA_KIND_FILES_DIR "/org.velmora.vazode.metainfo.xml");
    const std::vector<std::string> software = Between(page, "<description>", "</description>");
    ASSERT_EQ(software.size(), 1u);
    for (const std::string package : {"CLI", "EDITOR"}) {
        // Cuts out the argument of the set() call. It ends at a parenthesis directly before a line
        // break, so one in the middle of a line does not cut the description short.
        const std::vector<std::string> debian =
            Between(cmake, "set(CPACK_DEBIAN_" + package + "_DESCRIPTION\n", ")\n");
        ASSERT_EQ(debian.size(), 1u) << package;
        for (const KindLayout& layout : KindLayouts) {
            // HasWord heeds letter case, so the emulator must be written as the table writes it.
            EXPECT_TRUE(HasWord(debian.front(), layout.emulator)) << package << layout.emulator;
        }
    }
    for (const KindLayout& layout : KindLayouts) {
        EXPECT_TRUE(HasWord(software.front(), layout.emulator)) << layout.emulator;
    }
}

// --- assignments from a list, and only the fields named -------------------------------------

TEST(CliSet, WhatShowPrintsCopiesAPartyThroughStandardInputOrAList) {
    TempDir dir;
    // The source is an FCEUX state and the targets are NESticle ones, so the text has to carry the
    // party between two kinds of file.
    const SaveStateImage from = SampleParty(SaveStateKind::Fceux);
    const std::string source = from.writeTo(dir.file("a.fc0"));
    const Outcome shown = Vazode({"show", source});
    ASSERT_EQ(shown.status, ExitDone) << shown.err;
    const std::string list = dir.file("party.txt");
    // Adds what a person might leave in such a list: a note after "#", an empty line and a line of
    // blanks. None of them may be taken for an assignment.
    const std::string withNotes = "# the party of a.fc0\n\n" + shown.out + "   \n";
    WriteFileBytes(list, Bytes(withNotes.begin(), withNotes.end()));

    // The last way sets Capacity both in the list and on the command line. Neither wins over the
    // other; the whole command is refused.
    const struct {
        const char* how;
        std::vector<std::string> args;
        std::string input;
        int status;
    } ways[] = {
        {"standard input", {"set", "FILE", "-"}, withNotes, ExitDone},
        {"a list", {"set", "FILE", "--from", list}, "", ExitDone},
        {"a list and the same field again",
         {"set", "FILE", "--from", list, "party.Capacity=40"},
         "",
         ExitRefused},
    };
    for (const auto& way : ways) {
        SaveStateImage target = SampleParty(SaveStateKind::NESticle);
        // The target is made to differ from the source first, so that a command that reports
        // success but copies nothing is caught.
        target.set(2, Field::Str, 1).setName(3, "Zz").setParty(Field::Money, 7);
        const std::string file = target.writeTo(dir.file("b.st0"));
        const Outcome outcome = Vazode(WithFile(way.args, file), way.input);
        ASSERT_EQ(outcome.status, way.status) << way.how << ": " << outcome.err;
        if (outcome.status == ExitDone) {
            // The two files are of different kinds, so their bytes cannot be compared. The text
            // that show prints is the form they have in common.
            EXPECT_EQ(Vazode({"show", file}).out, shown.out) << way.how;
        } else {
            EXPECT_NE(outcome.err.find("assigned more than once"), std::string::npos)
                << outcome.err;
            EXPECT_TRUE(SameBytes(ReadFileBytes(file), target.bytes())) << "all or nothing";
        }
    }
}

TEST(CliSet, AListThatCannotBeReadOrHoldsNothingIsRefused) {
    TempDir dir;
    const SaveStateImage party = SampleParty(SaveStateKind::NESticle);
    const std::string file = party.writeTo(dir.file("a.st0"));
    // A list that cannot be opened is a file failure, and the message names the list, not the save
    // state.
    const Outcome missing = Vazode({"set", file, "--from", dir.file("none.txt")});
    EXPECT_EQ(missing.status, ExitFileFailure);
    EXPECT_NE(missing.err.find(dir.file("none.txt") + ": no such file"), std::string::npos)
        << missing.err;
    // Here the input can be read but holds just a note and an empty line, so the fault lies in
    // what was asked and the status is that of a refusal.
    const Outcome empty = Vazode({"set", file, "-"}, "# nothing\n\n");
    EXPECT_EQ(empty.status, ExitRefused);
    EXPECT_NE(empty.err.find("no assignment was given"), std::string::npos) << empty.err;
    EXPECT_TRUE(SameBytes(ReadFileBytes(file), party.bytes()));
}

TEST(CliShow, OnlyTheFieldsNamedInTheOrderNamed) {
    TempDir dir;
    const std::string file = SampleParty(SaveStateKind::NESticle).writeTo(dir.file("a.st0"));
    // The fields are out of the table's order, mix party and characters, and one is in lower case.
    // The output must keep this order but spell the name as the table does: "2.str" comes back as
    // "2.Str".
    const Outcome text = Vazode({"show", file, "2.str", "party.Money", "1.Job"});
    ASSERT_EQ(text.status, ExitDone) << text.err;
    const nlohmann::json whole = ShowJson({"show", file, "--json"});
    // The expected text is built from the full JSON. Numbers go through dump(); the job is taken
    // out as a string, since dump() would put it in quotes.
    EXPECT_EQ(text.out, "2.Str=" + whole["characters"][1]["Str"].dump() +
                            "\nparty.Money=" + whole["party"]["Money"].dump() +
                            "\n1.Job=" + whole["characters"][0]["Job"].get<std::string>() + "\n");
    const nlohmann::json only = ShowJson({"show", file, "--json", "2.Str"});
    // Character 2 is still found at index 1, so naming fields does not shift the characters. The
    // extra parentheses keep the commas in the braces from splitting the macro's arguments.
    EXPECT_EQ(only["characters"][1],
              (nlohmann::json{{"character", 2}, {"Str", whole["characters"][1]["Str"]}}));
    // With no party field named, the party is still there as an empty object, so a reader of the
    // JSON need not test for the key.
    EXPECT_EQ(only["party"], nlohmann::json::object());
    const Outcome unknown = Vazode({"show", file, "2.Strength"});
    EXPECT_EQ(unknown.status, ExitRefused);
    EXPECT_NE(unknown.err.find("no field is called 'Strength'"), std::string::npos) << unknown.err;
}

// --- several files, the names, the help ------------------------------------------------------

TEST(CliQuickAction, EachFileInTurnIsReportedAndTheGravestFailureIsTheStatus) {
    TempDir dir;
    const SaveStateImage party = SampleParty(SaveStateKind::NESticle);
    const std::string first = party.writeTo(dir.file("a.st0"));
    // This copy already has the most money, so the command finds nothing to do for it.
    SaveStateImage rich = party;
    rich.setParty(Field::Money, 9999999);
    const std::string second = rich.writeTo(dir.file("b.st0"));
    const std::string held = party.writeTo(dir.file("held.st0"));
    const int holder = ::open(held.c_str(), O_RDONLY);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);

    // The files are ordered so that a good one follows the two failures. If the command stopped at
    // the first failure, the last file would go unreported.
    const Outcome outcome = Vazode({"max-money", first, dir.file("none.st0"), held, second});
    ::close(holder);
    // Two files fail in different ways, one missing and one held. The single exit status is that
    // of the held one, although it was not the first to fail.
    EXPECT_EQ(outcome.status, ExitFileBusy) << outcome.err;
    // Standard output holds the two files that went well, in the order given, and nothing about
    // the others; those appear on standard error.
    EXPECT_EQ(outcome.out, first + ": party.Money 52340 → 9999999\n" + second +
                               ": party.Money is already 9999999\n");
    EXPECT_NE(outcome.err.find(dir.file("none.st0") + ": no such file"), std::string::npos)
        << outcome.err;
    EXPECT_NE(outcome.err.find("another program holds it"), std::string::npos) << outcome.err;
    EXPECT_TRUE(SameBytes(ReadFileBytes(held), party.bytes()));
    EXPECT_TRUE(SameBytes(ReadFileBytes(second), rich.bytes()))
        << "nothing to change, nothing written";
}

TEST(CliNames, EachListWithItsBytesAndNoOther) {
    const Outcome jobs = Vazode({"names", "jobs"});
    EXPECT_EQ(jobs.status, ExitDone);
    // The first two lines are 12 and 10 characters long with their line breaks, 22 in all, so this
    // fixes the very beginning of the output, including that counting starts at 0.
    EXPECT_EQ(jobs.out.substr(0, 22), "0 Onion Kid\n1 Fighter\n");
    // The line breaks on both sides make it a whole line, so an entry such as 121 could not match
    // by its ending.
    EXPECT_NE(jobs.out.find("\n21 Ninja\n"), std::string::npos);
    const Outcome items = Vazode({"names", "Items"});
    // "Sight" keeps the blank it has in the list. The list's name is typed with a capital here,
    // which must be accepted.
    EXPECT_NE(items.out.find("\n254 Sight \n255 Chocobo\n"), std::string::npos);
    // One line for each value a byte can have, 0 to 255.
    EXPECT_EQ(std::count(items.out.begin(), items.out.end(), '\n'), 256);
    const Outcome spells = Vazode({"names", "spells"});
    EXPECT_EQ(std::count(spells.out.begin(), spells.out.end(), '\n'), 64);
    EXPECT_NE(spells.out.find("Lv1 Fire\n"), std::string::npos);
    const Outcome other = Vazode({"names", "monsters"});
    EXPECT_EQ(other.status, ExitRefused);
    EXPECT_EQ(other.err.rfind("vazode: ", 0), 0U) << other.err;
}

TEST(CliHelp, EveryHelpFitsEightyColumnsNamesItsArgumentsAndEndsWithTheStatuses) {
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"--help"},
                                               {"show", "--help"},
                                               {"set", "--help"},
                                               {"names", "--help"},
                                               {"max-money", "--help"},
                                               {"restore-status", "--help"}}) {
        const Outcome help = Vazode(args);
        EXPECT_EQ(help.status, ExitDone) << args[0];
        std::istringstream lines(help.out);
        for (std::string line; std::getline(lines, line);) {
            // Counts characters, not bytes: in UTF-8 every byte after the first of a character has
            // the form 10xxxxxx and is left out. An arrow of three bytes counts as one column.
            const auto columns = std::count_if(line.begin(), line.end(), [](char c) {
                return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
            });
            EXPECT_LE(columns, 80) << args[0] << ": " << line;
        }
        // No help may show the bare word TEXT where an argument's name belongs; the check after
        // the loop wants --kind followed by KIND.
        EXPECT_EQ(help.out.find("TEXT"), std::string::npos) << help.out;
        EXPECT_NE(help.out.find("3 the file is held by another program"), std::string::npos);
    }
    EXPECT_NE(Vazode({"set", "--help"}).out.find("--kind KIND"), std::string::npos);
}

TEST(CliSet, AStateOfAnotherKindIsNamedWithTheKindThatOpensIt) {
    TempDir dir;
    // Name and content disagree on purpose: .st0 stands for NESticle, while the bytes are an FCEUX
    // state.
    const std::string file = SampleParty(SaveStateKind::Fceux).writeTo(dir.file("party.st0"));
    const Outcome outcome = Vazode({"set", file, "1.Str=3"});
    EXPECT_EQ(outcome.status, ExitFileFailure);
    // The whole message is compared, because it ends with the very option the user has to add,
    // spelt as --kind takes it.
    EXPECT_EQ(outcome.err, "vazode: " + file +
                               " is a save state of FCEUX, not of NESticle; name its kind with "
                               "--kind fceux\n");
}

// A file manager offers the editor for the names the emulators give their states, and for no
// everyday name that the open dialog's wide filters would also take.
TEST(DesktopIntegration, TheMimeGlobsClaimTheEmulatorsNamesAndNoEverydayName) {
    const std::string mime = TextOf(VELMORA_KIND_FILES_DIR "/velmora-vazode.xml");
    const std::vector<std::string> globs = Between(mime, "<glob pattern=\"", "\"");
    // Gives back the globs that matched, not just a yes or no, so that a failure shows which of
    // them claims the name.
    const auto claimedBy = [&globs](const std::string& name) {
        std::vector<std::string> claiming;
        for (const std::string& glob : globs) {
            // The MIME database matches globs without regard to letter case.
            if (::fnmatch(glob.c_str(), name.c_str(), FNM_CASEFOLD) == 0) {
                claiming.push_back(glob);
            }
        }
        return claiming;
    };
    for (const char* name :
         {"party.ss0", "party.ss9", "party.st0", "PARTY.ST3", "party.rs5", "party.fc0", "party.fc9",
          "party.fcs", "party.mc0", "party.mca", "party.state", "party.state1", "party.state9",
          "party.state.auto", "party.nst"}) {
        // Exactly one: with none the state would be unknown to the file manager, and with two it
        // would have two types to choose from.
        EXPECT_EQ(claimedBy(name).size(), 1u) << name;
    }
    // Names that begin like a state's extension but go on differently, or stop too early.
    // "party.state10" marks the limit for numbered states: one digit is claimed, two are not.
    for (const char* name : {"build.stderr", "run.stats", "notes.stuff", "config.ssh",
                             "server.fcgi", "list.mcfunction", "report.rst", "first.st",
                             "party.state10", "states.txt", "a.nstx", "photo.rs"}) {
        // Compared with an empty list and not by size, so that a failure prints the offending
        // glob.
        EXPECT_EQ(claimedBy(name), std::vector<std::string>{}) << name;
    }
}

// Each kind's globs lie within its open dialog's filter, and the desktop entry opens its type.
TEST(DesktopIntegration, EveryKindHasAMimeTypeWithinItsPatternThatTheEntryOpens) {
    const std::string mime = TextOf(VELMORA_KIND_FILES_DIR "/velmora-vazode.xml");
    const std::string entry = TextOf(VELMORA_KIND_FILES_DIR "/org.velmora.vazode.desktop");
    for (const KindLayout& layout : KindLayouts) {
        const std::string type = "application/x-" + KindName(layout.kind) + "-save-state";
        const std::vector<std::string> blocks =
            Between(mime, "<mime-type type=\"" + type + "\">", "</mime-type>");
        ASSERT_EQ(blocks.size(), 1u) << type;
        const std::vector<std::string> globs = Between(blocks.front(), "<glob pattern=\"", "\"");
        // Without this check a type with no glob would pass, since the loop below would have
        // nothing to test.
        EXPECT_FALSE(globs.empty()) << type;
        for (const std::string& glob : globs) {
            // Turns the glob into a sample name by putting "party" in place of its first
            // character, the star: "*.nst" becomes "party.nst". That name must then match the
            // wider pattern of the kind.
            EXPECT_TRUE(MatchesPattern("party" + glob.substr(1), layout.pattern))
                << glob << " lies outside " << layout.pattern;
        }
        // The semicolon belongs to the search, so the type must be a finished item of the entry's
        // list and not the beginning of a longer one.
        EXPECT_NE(entry.find(type + ";"), std::string::npos) << type;
    }
}

// Bytes that show a value but are not the one set would write for it: the second "Soft", a row
// byte the game does not know, a blank of another code. Given back as shown, they stay.
