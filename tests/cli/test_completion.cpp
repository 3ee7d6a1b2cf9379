// The bash completion offers what vazode's own tables hold: every command, every kind, every
// field of the party and of a character, and every entry of the lists, each where it belongs.

#include "fixtures/OtherProgram.h"
#include "fixtures/SaveStateBuilder.h"
#include "layout/FieldTable.h"
#include "layout/NameLists.h"
#include "layout/QuickActions.h"
#include "layout/SaveStateKind.h"

#include <algorithm>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <set>
#include <sstream>
#include <unistd.h>

using namespace fixtures;

namespace {

// What the completion offers after the line, each word as bash would insert it unquoted.
std::vector<std::string> Offered(const std::string& line) {
    const TempDir dir;
    const std::string output = dir.file("offered.txt");
    // The child sends its standard output to the file and becomes bash, with the line as one
    // argument. If exec fails it leaves through _exit with 127, so that it does not run the exit
    // handlers of the test program it was forked from.
    ChildProcess bash([&](const auto&) {
        // O_CLOEXEC closes this descriptor at exec, while the copy dup2 makes as standard output
        // does not inherit the flag and stays open for bash.
        const int fd = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ::dup2(fd, STDOUT_FILENO);
        ::execl("/bin/bash", "bash", VELMORA_COMPLETION_DRIVER, VELMORA_COMPLETION_SCRIPT,
                VELMORA_VAZODE_BINARY, line.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    });
    // An exit status of 127 ends here too. The empty answer lets the caller go on to its own
    // comparison after the failure is recorded.
    if (bash.waitForExit(std::chrono::seconds(20)) != 0) {
        ADD_FAILURE() << "the completion did not end well after '" << line << "'";
        return {};
    }
    const Bytes bytes = ReadFileBytes(output);
    std::istringstream lines(std::string(bytes.begin(), bytes.end()));
    std::vector<std::string> offered;
    for (std::string word; std::getline(lines, word);) {
        std::string unquoted;
        for (std::size_t i = 0; i < word.size(); ++i) {
            if (word[i] == '\\' && i + 1 < word.size()) {
                ++i;
            }
            unquoted += word[i];
        }
        offered.push_back(unquoted);
    }
    return offered;
}

std::vector<std::string> Expected(std::initializer_list<std::string_view> first,
                                  std::vector<std::string> rest = {}) {
    std::vector<std::string> words(first.begin(), first.end());
    words.insert(words.end(), rest.begin(), rest.end());
    return words;
}

TEST(CliCompletion, OffersEveryCommandAndKindOfTheTables) {
    // The words are compared in order, so this list follows the order of the offer: the three
    // fixed commands, those of the quick actions, then the rest.
    std::vector<std::string> commands{"show", "set", "names"};
    for (const QuickAction& action : QuickActions) {
        // A command that is already listed, as when several quick actions share it, is expected
        // once, at its first place.
        if (std::find(commands.begin(), commands.end(), action.command) == commands.end()) {
            commands.emplace_back(action.command);
        }
    }
    commands.insert(commands.end(), {"backups", "restore", "--kind", "--help", "--version"});
    EXPECT_EQ(Offered("vazode "), commands);

    std::vector<std::string> kinds;
    for (const KindLayout& layout : KindLayouts) {
        kinds.emplace_back(layout.name);
    }
    EXPECT_EQ(Offered("vazode --kind "), kinds);
    // The kinds must be offered after the command and its file as well as before them.
    EXPECT_EQ(Offered("vazode show a.fc0 --kind "), kinds);
}

// After a command, only the options that command takes: set refuses --json, which show takes.
TEST(CliCompletion, OffersOnlyTheOptionsOfTheCommand) {
    const std::vector<std::string> set = Offered("vazode set a.st0 --");
    EXPECT_EQ(std::count(set.begin(), set.end(), "--json"), 0);
    // A count of exactly 1 also catches an option offered twice.
    EXPECT_EQ(std::count(set.begin(), set.end(), "--dry-run"), 1);
    const std::vector<std::string> show = Offered("vazode show a.st0 --");
    EXPECT_EQ(std::count(show.begin(), show.end(), "--json"), 1);
    EXPECT_EQ(std::count(show.begin(), show.end(), "--dry-run"), 0);
}

TEST(CliCompletion, OffersEachFieldOnlyToItsOwner) {
    // Each field goes to one of two lists by its region, with its owner's prefix and the "=" that
    // a value follows. Character 3 stands for the characters here.
    std::vector<std::string> party, character;
    for (const FieldInfo& info : FieldTable) {
        (info.region == Region::Party ? party : character)
            .push_back(std::string(info.region == Region::Party ? "party." : "3.") +
                       std::string(info.name) + "=");
    }
    EXPECT_EQ(Offered("vazode set a.st0 party."), party);
    EXPECT_EQ(Offered("vazode set a.st0 3."), character);
}

TEST(CliCompletion, OffersEveryEntryOfAListField) {
    // The names are compared as the table holds them, since Offered has already taken out bash's
    // quoting.
    const std::vector<std::string> jobs(JobNames.begin(), JobNames.end());
    const std::vector<std::string> items(ItemNames.begin(), ItemNames.end());
    EXPECT_EQ(Offered("vazode set a.st0 1.Job="), jobs);
    EXPECT_EQ(Offered("vazode set a.st0 2.RHand="), items);
    // The entries of Row are written out here, in the order they must be offered.
    EXPECT_EQ(Offered("vazode set a.st0 4.Row="), Expected({"front", "back"}));
}

} // namespace
