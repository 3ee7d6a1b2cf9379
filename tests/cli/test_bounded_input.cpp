// What set reads and what vazode says stay bounded: a list of assignments is read no further than
// its bounds, and a message quotes a short piece of an overlong value, once.

#include "cli/Assignments.h"
#include "cli/InProcess.h"
#include "cli/Messages.h"
#include "cli/Vazode.h"
#include "fixtures/SameBytes.h"
#include "fixtures/SampleParty.h"
#include "fixtures/SaveStateBuilder.h"

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>
#include <streambuf>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace fixtures;
using namespace std::string_literals;

namespace {

// Counts overlapping matches too, as each search starts one byte after the last match: "aa" is
// found twice in "aaa".
std::size_t Count(const std::string& text, const std::string& piece) {
    std::size_t count = 0;
    for (std::size_t at = text.find(piece); at != std::string::npos;
         at = text.find(piece, at + 1)) {
        ++count;
    }
    return count;
}

// Lines of notes, exactly so many bytes of them, most of eight bytes.
std::string Notes(std::size_t bytes) {
    // The remainder comes first, as one short line of '#' with its line break. For 1048567 bytes
    // the remainder is 7: six '#' and a line break, then 131070 lines of eight bytes.
    std::string notes = bytes % 8 == 0 ? "" : std::string(bytes % 8 - 1, '#') + "\n";
    for (std::size_t line = 0; line < bytes / 8; ++line) {
        notes += "# notes\n";
    }
    return notes;
}

// Nine bytes with its line break. The sizes of the lists below are reckoned from it, and a list
// that is taken must leave 77 in the Str of character 1.
const std::string Assignment = "1.Str=77\n";

// How a list reaches set: its bytes on standard input, in a file, through a pipe as bash's
// process substitution gives it (/dev/fd/N), or through a FIFO whose writer comes after vazode.
enum class Source { StandardInput, List, Folder, Pipe, Fifo };

// One list, the way it reaches set, and how set must end: the status and, for a refusal or
// failure, a piece of the message.
struct ListInput {
    const char* name;
    Source source;
    std::string bytes;
    int status;
    std::string said; // "LIST" stands for the list's path; empty for a list that was taken
};

void PrintTo(const ListInput& c, std::ostream* out) {
    *out << c.name;
}

// One byte over the bound. It stands above ListInputs because objects of one source file are
// initialised in order, and that table copies it.
const std::string LongLine(LongestAssignmentLine + 1, 'x');

const ListInput ListInputs[] = {
    {"a_line_beyond_its_bound", Source::StandardInput, Assignment + LongLine + "\n", ExitRefused,
     "standard input: line 2 is longer than 4096 bytes"},
    {"a_line_of_the_bound_is_a_line", Source::StandardInput,
     "1.Name=" + std::string(LongestAssignmentLine - 7, 'x') + "\n", ExitRefused,
     "the value is longer than 6 letters"},
    {"a_line_beyond_its_bound_in_a_list", Source::List, LongLine, ExitRefused,
     "the list LIST: line 1 is longer than 4096 bytes"},
    {"a_whole_beyond_its_bound", Source::StandardInput,
     Assignment + Notes(LargestAssignmentList - Assignment.size() + 1), ExitRefused,
     "standard input: it is longer than 1048576 bytes in all (passed on line 131072)"},
    {"a_whole_of_the_bound_is_taken", Source::StandardInput,
     Assignment + Notes(LargestAssignmentList - Assignment.size()), ExitDone, ""},
    {"a_nul_byte", Source::StandardInput, Assignment + "\n# a\0b\n"s, ExitRefused,
     "standard input: line 3 holds a NUL byte"},
    {"a_nul_byte_in_a_list", Source::List, "1.Name=A\0"s + "\n" + Assignment, ExitRefused,
     "the list LIST: line 1 holds a NUL byte"},
    {"a_byte_order_mark", Source::StandardInput, "\xEF\xBB\xBF" + Assignment, ExitRefused,
     "standard input: it begins with a byte-order mark: save it without one"},
    {"a_byte_order_mark_in_a_list", Source::List, "\xEF\xBB\xBF" + Assignment, ExitRefused,
     "the list LIST: it begins with a byte-order mark: save it without one"},
    {"a_folder", Source::Folder, "", ExitFileFailure, "Cannot open file LIST: it is a folder"},
    {"a_pipe", Source::Pipe, "# from a pipe\n" + Assignment, ExitDone, ""},
    {"a_fifo", Source::Fifo, Assignment, ExitDone, ""},
};

class CliAssignmentInput : public ::testing::TestWithParam<ListInput> {};

// Prepares the list as its source demands, runs set once, then compares the message and the
// state's bytes. The party object holds the expected state throughout.
TEST_P(CliAssignmentInput, IsTakenOrRefusedSayingWhatAndWhere) {
    const ListInput& c = GetParam();
    TempDir dir;
    SaveStateImage party = SampleParty(SaveStateKind::NESticle);
    const std::string file = party.writeTo(dir.file("party.st0"));
    // The list's path is args[3], which the cases below create, fill or replace. Standard input
    // swaps the whole command line for one ending in "-".
    std::vector<std::string> args{"set", file, "--from", dir.file("list.txt")};
    std::string input;
    int pipeEnd = -1;
    std::thread fifoWriter;
    switch (c.source) {
    case Source::StandardInput:
        args = {"set", file, "-"};
        input = c.bytes;
        break;
    case Source::List:
        WriteFileBytes(args[3], Bytes(c.bytes.begin(), c.bytes.end()));
        break;
    case Source::Folder:
        std::filesystem::create_directory(args[3]);
        break;
    case Source::Pipe: {
        int ends[2];
        ASSERT_EQ(::pipe(ends), 0);
        // Written before anyone reads, which works because the 23 bytes fit into the pipe's
        // buffer; a list larger than that buffer would block here for good.
        ASSERT_EQ(::write(ends[1], c.bytes.data(), c.bytes.size()), ssize_t(c.bytes.size()));
        ::close(ends[1]); // as once the command of <(…) has ended
        // The read end stays open through the run, as /dev/fd/N names a descriptor of this very
        // process, and is closed afterwards.
        pipeEnd = ends[0];
        args[3] = "/dev/fd/" + std::to_string(pipeEnd);
        break;
    }
    case Source::Fifo:
        ASSERT_EQ(::mkfifo(args[3].c_str(), 0600), 0);
        // The writer's open waits for vazode's; what it writes may come after vazode's open.
        fifoWriter = std::thread([&, path = args[3]] {
            // Opening a FIFO for writing blocks until a reader opens it, so this must happen on a
            // thread of its own while vazode runs on the test's.
            const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
            if (fd >= 0) {
                EXPECT_EQ(::write(fd, c.bytes.data(), c.bytes.size()), ssize_t(c.bytes.size()));
                ::close(fd);
            }
        });
        break;
    }
    const Outcome outcome = Vazode(args, input);
    if (fifoWriter.joinable()) {
        // A vazode that never opened the FIFO would leave its writer waiting.
        const int reader = ::open(args[3].c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        // The join comes before the reader is closed: the open reader lets a waiting writer go on,
        // and keeps its write from meeting a FIFO without readers, which would raise SIGPIPE.
        fifoWriter.join();
        ::close(reader);
    }
    if (pipeEnd >= 0) {
        ::close(pipeEnd);
    }

    EXPECT_EQ(outcome.status, c.status) << outcome.err;
    // A list that was taken must change one field and say nothing on the error stream. After a
    // refusal or failure party stays as first written, so the comparison at the end serves both
    // outcomes.
    if (c.status == ExitDone) {
        EXPECT_EQ(outcome.err, "");
        party.set(1, Field::Str, 77);
    } else {
        std::string said = c.said;
        // The path differs from run to run, so the table's LIST is replaced here by the one in
        // use.
        if (const std::size_t list = said.find("LIST"); list != std::string::npos) {
            said.replace(list, 4, args[3]);
        }
        EXPECT_NE(outcome.err.find(said), std::string::npos) << outcome.err;
        EXPECT_EQ(outcome.err.rfind("vazode: ", 0), 0u) << outcome.err;
        // One line break means that the message is a single line, even where the input held many.
        EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1) << outcome.err;
        EXPECT_LT(outcome.err.size(), 200u) << "quotes no line of the input";
        // The folder case ends with ExitFileFailure, and its message is not held to name the state
        // or to say that nothing was written.
        if (c.status == ExitRefused) {
            EXPECT_NE(outcome.err.find(file + ": "), std::string::npos) << outcome.err;
            EXPECT_NE(outcome.err.find("; nothing was written\n"), std::string::npos)
                << outcome.err;
        }
    }
    EXPECT_TRUE(SameBytes(ReadFileBytes(file), party.bytes()));
}

INSTANTIATE_TEST_SUITE_P(Vazode, CliAssignmentInput, ::testing::ValuesIn(ListInputs),
                         [](const auto& test) { return std::string(test.param.name); });

// Standard input that would give gigabytes, made as it is read, counting what was taken.
class EndlessInput : public std::streambuf {
public:
    // Fills the chunk with whole repeats, so that chunks served one after another continue the
    // pattern unbroken: "# a note\n" is 9 bytes and is repeated 114 times, to 1026. An empty
    // pattern would never end the loop.
    explicit EndlessInput(std::string pattern) {
        while (chunk_.size() < 1024) {
            chunk_ += pattern;
        }
    }
    // Counts whole chunks as they are handed over, so it may run ahead of what the reader has used
    // by part of a chunk.
    std::size_t served() const { return served_; }

private:
    // The stream calls this when its buffer is used up. The same chunk is offered again each time,
    // so the input takes no more memory however much is read.
    int_type underflow() override {
        // An end after 2 GiB, so that a reader without a bound would fail the test rather than
        // hang it.
        if (served_ >= (std::size_t{2} << 30)) {
            return traits_type::eof();
        }
        served_ += chunk_.size();
        setg(chunk_.data(), chunk_.data(), chunk_.data() + chunk_.size());
        // The first byte is returned without being consumed, converted so that no byte can be
        // taken for the end of the input.
        return traits_type::to_int_type(chunk_[0]);
    }

    std::string chunk_;
    std::size_t served_ = 0;
};

TEST(CliBoundedInput, AnEndlessInputIsRefusedWithoutBeingReadWhole) {
    TempDir dir;
    const SaveStateImage party = SampleParty(SaveStateKind::NESticle);
    const std::string file = party.writeTo(dir.file("party.st0"));
    // bound is the limit that should stop the reading: the length of a line for the two patterns
    // without a line break, the size of the whole list for the notes.
    const struct {
        std::string pattern;
        std::string said;
        std::size_t bound;
    } cases[] = {
        {"\0"s, "line 1 holds a NUL byte", LongestAssignmentLine},
        {"x", "line 1 is longer than 4096 bytes", LongestAssignmentLine},
        {"# a note\n", "it is longer than 1048576 bytes in all", LargestAssignmentList},
    };
    for (const auto& c : cases) {
        EndlessInput endless(c.pattern);
        std::istream in(&endless);
        const Outcome outcome = Vazode({"set", file, "-"}, in);
        EXPECT_EQ(outcome.status, ExitRefused) << outcome.err;
        EXPECT_NE(outcome.err.find("standard input: " + c.said), std::string::npos) << outcome.err;
        // Twice the bound leaves room for reading ahead in chunks: at most 8192 bytes for a line,
        // against the 2 GiB on offer.
        EXPECT_LE(endless.served(), 2 * c.bound) << c.said;
    }
    EXPECT_TRUE(SameBytes(ReadFileBytes(file), party.bytes()));
}

// A value pasted by mistake, or a file given as an argument: the message is a line of a
// terminal's width or so, quoting the start of the value and its length, once.
TEST(CliMessages, AnOverlongValueIsQuotedOnceAndShort) {
    TempDir dir;
    const SaveStateImage party = SampleParty(SaveStateKind::NESticle);
    const std::string file = party.writeTo(dir.file("party.st0"));
    const std::string value(1024 * 1024, 'x');
    // The same value of 1 MiB is put in each place a user may paste it: a value, a field's name, a
    // whole assignment, an option and the command. The row with 1.Str and 1.str is a field given
    // twice, as names match whatever their case.
    const struct {
        std::vector<std::string> args;
        std::string said;
    } cases[] = {
        {{"set", file, "1.Name=" + value}, "the value is longer than 6 letters"},
        {{"set", file, "1.Str=" + value}, "the value is not a valid integer value"},
        {{"set", file, "1.Head=" + value}, "the value is not an entry of the list"},
        {{"set", file, "1.Row=" + value}, "the value is no row: front or back"},
        {{"set", file, "1." + value + "=3"}, "no field is called that; the fields are"},
        {{"set", file, value}, "an assignment reads FIELD=VALUE"},
        {{"set", file, "1.Str=3", "1.str=" + value}, "the field is assigned more than once"},
        {{"show", file, "1." + value}, "no field is called that"},
        {{"show", file, "--kind", value}, "not in {"},
        {{value, file}, "is no command"},
    };
    for (const auto& c : cases) {
        const Outcome outcome = Vazode(c.args);
        EXPECT_EQ(outcome.status, ExitRefused) << c.said;
        // The output of a failing check is cut to 500 bytes, since a message that quoted the value
        // whole would flood the log.
        EXPECT_NE(outcome.err.find(c.said), std::string::npos) << outcome.err.substr(0, 500);
        EXPECT_LT(outcome.err.size(), 600u) << outcome.err.substr(0, 500);
        // The run of x must end in the ellipsis and the bracket, so a long run matches once, at
        // its cut, and a second quotation would count as 2.
        EXPECT_EQ(Count(outcome.err, "xxxxxxxxxx… ("), 1u) << outcome.err.substr(0, 500);
        EXPECT_EQ(Count(outcome.err, " bytes)"), 1u) << outcome.err.substr(0, 500);
    }
    const Outcome named = Vazode({"set", file, "1.Name=" + value});
    // The quoted piece is 40 bytes: 7 of "1.Name=" and 33 of the value. The length told is that of
    // the whole assignment, 7 + 1048576 = 1048583.
    EXPECT_EQ(named.err, "vazode: " + file + ": 1.Name=" + std::string(33, 'x') +
                             "… (1048583 bytes): the value is longer than 6 letters; nothing "
                             "was written\n");
    EXPECT_TRUE(SameBytes(ReadFileBytes(file), party.bytes()));
}

// The piece quoted never ends in half a letter, nor walks back past a whole one.
TEST(CliMessages, AShortenedValueEndsOnAWholeLetter) {
    // A cut at byte 40 moves back to where a letter begins. With 31 single bytes and five two-byte
    // letters it would split the fifth letter, so four remain, 39 bytes. A three-byte letter begun
    // at byte 38 goes whole, as does a four-byte one begun at 37. The last row is continuation
    // bytes alone, where the walk stops after three steps, at 37, the most a UTF-8 letter can
    // need.
    const struct {
        std::string text;
        std::string shown;
    } cases[] = {
        {std::string(QuotedAtMost, 'a'), std::string(QuotedAtMost, 'a')},
        {std::string(QuotedAtMost + 1, 'a'), std::string(QuotedAtMost, 'a') + "… (41 bytes)"},
        {"a" + std::string(30, 'x') + "ééééé", "a" + std::string(30, 'x') + "éééé… (41 bytes)"},
        {std::string(38, 'x') + "€€", std::string(38, 'x') + "… (44 bytes)"},
        {std::string(37, 'x') + "\xF0\x9F\x8E\xB2!!", std::string(37, 'x') + "… (43 bytes)"},
        {std::string(100, '\x80'), std::string(37, '\x80') + "… (100 bytes)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Shortened(c.text), c.shown);
    }
}

} // namespace
