// Power cuts during a save, by the method of "All File Systems Are Not Created Equal" (OSDI
// 2014). Here, the model of fixtures/CrashStates.h (its rules and bounds are written down at its
// top) on traces written out by hand: each gives the states a power cut can leave of one file.

#include "fixtures/CrashStates.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <iomanip>
#include <optional>
#include <set>
#include <sstream>

using namespace fixtures;

namespace {

Bytes Text(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

// --- The model, on traces written out by hand --------------------------------------------------

// A line as strace -xx prints it, from one written plainly: "@" stands for the root, and the
// strings and the paths beside descriptors are spelled in hex. A line without a pid gets one.
std::string Traced(std::string_view plain, const std::string& root) {
    std::string line;
    for (const char c : plain) {
        line += c == '@' ? root : std::string(1, c);
    }
    std::ostringstream out;
    if (line.empty() || !std::isdigit(static_cast<unsigned char>(line.front()))) {
        out << "100 ";
    }
    for (std::size_t at = 0; at < line.size(); ++at) {
        const char c = line[at];
        const bool annotation =
            c == '<' && at > 0 &&
            (std::isdigit(static_cast<unsigned char>(line[at - 1])) || line[at - 1] == 'D');
        if (c != '"' && !annotation) {
            out << c;
            continue;
        }
        const char close = c == '"' ? '"' : '>';
        const std::size_t end = line.find(close, at + 1);
        out << c;
        for (std::size_t n = at + 1; n < end; ++n) {
            out << "\\x" << std::hex << std::setw(2) << std::setfill('0')
                << static_cast<unsigned>(static_cast<unsigned char>(line[n])) << std::dec;
        }
        out << close;
        at = end;
    }
    return out.str() + "\n";
}

// What a file holds, short: its text, or its runs of bytes ("o*512 n*512"); "-" for no file.
std::string Held(const Tree& tree, const std::string& path) {
    const auto entry =
        std::find_if(tree.begin(), tree.end(), [&](const TreeEntry& e) { return e.path == path; });
    if (entry == tree.end()) {
        return "-";
    }
    const Bytes& bytes = entry->bytes;
    if (bytes.size() <= 24 && std::all_of(bytes.begin(), bytes.end(),
                                          [](std::uint8_t b) { return std::isprint(b) != 0; })) {
        return std::string(bytes.begin(), bytes.end());
    }
    std::ostringstream runs;
    for (std::size_t at = 0; at < bytes.size();) {
        std::size_t end = at;
        while (end < bytes.size() && bytes[end] == bytes[at]) {
            ++end;
        }
        runs << (at == 0 ? "" : " ");
        if (std::isprint(bytes[at]) != 0) {
            runs << static_cast<char>(bytes[at]);
        } else {
            runs << std::hex << std::setw(2) << std::setfill('0') << unsigned{bytes[at]}
                 << std::dec;
        }
        runs << "*" << end - at;
        at = end;
    }
    return runs.str();
}

struct ModelCase {
    const char* name;
    Tree before;
    std::vector<std::string> calls;
    const char* watched; // the file whose bytes are looked at in every crash state
    bool atTheEnd;       // only the states a cut after the last call leaves
    std::set<std::string> expected;
    // Where set, every subset up to this many pending and no sampled ones: the bounds alone.
    std::optional<std::size_t> allSubsetsUpTo = std::nullopt;
};

void PrintTo(const ModelCase& c, std::ostream* out) {
    *out << c.name;
}

const std::string Ns1024 = std::string(1024, 'n');
const std::string Ns8192 = std::string(8192, 'n');
const std::string Os512 = std::string(512, 'o');

const ModelCase ModelCases[] = {
    {"a_flushed_file_renamed_is_old_or_new",
     {{"state", false, Text("old"), 0}},
     {R"(openat(AT_FDCWD<@>, "@/tmp", O_WRONLY|O_CREAT|O_EXCL, 0600) = 3<@/tmp>)",
      R"(pwrite64(3<@/tmp>, "new", 3, 0) = 3)", R"(fsync(3<@/tmp>) = 0)",
      R"(rename("@/tmp", "@/state") = 0)"},
     "state",
     false,
     {"old", "new"}},
    // Flushed only after the rename: a cut just before the flush finds the name, not the bytes.
    {"a_file_renamed_before_its_data_is_flushed_can_be_empty",
     {{"state", false, Text("old"), 0}},
     {R"(openat(AT_FDCWD<@>, "@/tmp", O_WRONLY|O_CREAT|O_EXCL, 0600) = 3<@/tmp>)",
      R"(pwrite64(3<@/tmp>, "new", 3, 0) = 3)", R"(rename("@/tmp", "@/state") = 0)",
      R"(fsync(3<@/state>) = 0)"},
     "state",
     false,
     {"old", "", "new"}},
    {"a_flush_of_one_file_leaves_another_pending",
     {{"a", false, Text("old"), 0}, {"b", false, Text("old"), 1}},
     {R"(openat(AT_FDCWD<@>, "@/a", O_WRONLY) = 3<@/a>)", R"(pwrite64(3<@/a>, "new", 3, 0) = 3)",
      R"(openat(AT_FDCWD<@>, "@/b", O_WRONLY) = 4<@/b>)", R"(pwrite64(4<@/b>, "new", 3, 0) = 3)",
      R"(fsync(3<@/a>) = 0)"},
     "b",
     true,
     {"old", "new"}},
    {"a_truncation_not_flushed_can_leave_an_empty_file",
     {{"state", false, Text("old"), 0}},
     {R"(openat(AT_FDCWD<@>, "@/state", O_WRONLY|O_TRUNC) = 3<@/state>)",
      R"(pwrite64(3<@/state>, "new", 3, 0) = 3)"},
     "state",
     false,
     {"old", "", "new"}},
    // The temporary holds the old state once the names are swapped: a rename never gives that.
    {"an_exchange_swaps_the_two_names",
     {{"state", false, Text("old"), 0}},
     {R"(openat(AT_FDCWD<@>, "@/tmp", O_WRONLY|O_CREAT|O_EXCL, 0600) = 3<@/tmp>)",
      R"(pwrite64(3<@/tmp>, "new", 3, 0) = 3)", R"(fsync(3<@/tmp>) = 0)",
      R"(renameat2(AT_FDCWD<@>, "@/tmp", AT_FDCWD<@>, "@/state", RENAME_EXCHANGE) = 0)",
      R"(unlink("@/tmp") = 0)"},
     "tmp",
     false,
     {"-", "", "new", "old"}},
    {"bytes_the_file_had_tear_at_sectors",
     {{"state", false, Bytes(1024, 'o'), 0}},
     {R"(openat(AT_FDCWD<@>, "@/state", O_WRONLY) = 3<@/state>)",
      "pwrite64(3<@/state>, \"" + Ns1024 + "\", 1024, 0) = 1024"},
     "state",
     false,
     {"o*1024", "n*512 o*512", "o*512 n*512", "n*1024"}},
    // Four sectors pending, above the bound of two: all, none, each lost alone, each kept alone,
    // and the file's writes cut after each one; not, say, the first and the third alone.
    {"many_pending_operations_are_bounded",
     {{"state", false, Bytes(2048, 'o'), 0}},
     {R"(openat(AT_FDCWD<@>, "@/state", O_WRONLY) = 3<@/state>)",
      "pwrite64(3<@/state>, \"" + std::string(2048, 'n') + "\", 2048, 0) = 2048"},
     "state",
     true,
     {"n*2048", "o*2048", "o*512 n*1536", "n*512 o*512 n*1024", "n*1024 o*512 n*512",
      "n*1536 o*512", "n*512 o*1536", "o*512 n*512 o*1024", "o*1024 n*512 o*512", "o*1536 n*512",
      "n*1024 o*1024"},
     2},
    {"bytes_past_the_end_tear_at_pages",
     {},
     {R"(openat(AT_FDCWD<@>, "@/new", O_WRONLY|O_CREAT|O_EXCL, 0600) = 3<@/new>)",
      "pwrite64(3<@/new>, \"" + Ns8192 + "\", 8192, 0) = 8192"},
     "new",
     false,
     {"-", "", "n*4096", "00*4096 n*4096", "n*8192"}},
    // The second write puts back what the disk holds, but over the first one, still pending.
    {"a_sector_written_back_over_a_pending_write_counts",
     {{"state", false, Bytes(1024, 'o'), 0}},
     {R"(openat(AT_FDCWD<@>, "@/state", O_WRONLY) = 3<@/state>)",
      "pwrite64(3<@/state>, \"" + std::string(512, 'n') + "\", 512, 0) = 512",
      "pwrite64(3<@/state>, \"" + Os512 + "\", 512, 0) = 512", R"(fsync(3<@/state>) = 0)"},
     "state",
     true,
     {"o*1024"}},
    // The folder's own name lives in the root, which is never flushed.
    {"a_folder_made_in_an_unflushed_folder_can_vanish_with_its_files",
     {},
     {R"(mkdir("@/d", 0700) = 0)",
      R"(openat(AT_FDCWD<@>, "@/d/f", O_WRONLY|O_CREAT|O_EXCL, 0600) = 3<@/d/f>)",
      R"(pwrite64(3<@/d/f>, "x", 1, 0) = 1)", R"(fsync(3<@/d/f>) = 0)",
      R"(openat(AT_FDCWD<@>, "@/d", O_RDONLY|O_DIRECTORY) = 4<@/d>)", R"(fsync(4<@/d>) = 0)"},
     "d/f",
     true,
     {"-", "x"}},
    {"failed_calls_change_nothing",
     {{"state", false, Text("old"), 0}},
     {R"(rename("@/gone", "@/state") = -1 ENOENT (No such file or directory))",
      R"(unlink("@/state") = -1 EACCES (Permission denied))",
      R"(openat(AT_FDCWD<@>, "@/state", O_WRONLY|O_TRUNC) = -1 EPERM (Operation not permitted))"},
     "state",
     false,
     {"old"}},
    // A duplicate shares the offset; the write lands where the seek through the other put it.
    {"a_duplicated_descriptor_shares_its_offset",
     {{"state", false, Text("oldold"), 0}},
     {R"(openat(AT_FDCWD<@>, "@/state", O_WRONLY) = 3<@/state>)", R"(dup(3<@/state>) = 4<@/state>)",
      R"(lseek(4<@/state>, 2, SEEK_SET) = 2)",
      R"(writev(3<@/state>, [{iov_base="X", iov_len=1}, {iov_base="Y", iov_len=1}], 2) = 2)"},
     "state",
     false,
     {"oldold", "olXYld"}},
    {"a_hard_link_shares_the_bytes",
     {{"a", false, Text("old"), 0}, {"b", false, Text("old"), 0}},
     {R"(openat(AT_FDCWD<@>, "@/a", O_WRONLY) = 3<@/a>)", R"(pwrite64(3<@/a>, "new", 3, 0) = 3)"},
     "b",
     false,
     {"old", "new"}},
    // Two processes: the call of one is cut by a line of the other, and resumed.
    {"a_call_interrupted_by_another_process_is_joined",
     {{"state", false, Text("old"), 0}},
     {R"(openat(AT_FDCWD<@>, "@/state", O_WRONLY) = 3<@/state>)",
      R"(100 pwrite64(3<@/state>, "new", 3, 0 <unfinished ...>)",
      R"(101 openat(AT_FDCWD<@>, "@/other", O_WRONLY|O_CREAT, 0600) = 3<@/other>)",
      R"(100 <... pwrite64 resumed>) = 3)"},
     "state",
     false,
     {"old", "new"}},
};

class CrashStateModel : public ::testing::TestWithParam<ModelCase> {};

TEST_P(CrashStateModel, GivesTheStatesAPowerCutLeaves) {
    const ModelCase& c = GetParam();
    const std::string root = "/crash-root";
    std::string trace;
    for (const std::string& call : c.calls) {
        trace += Traced(call, root);
    }
    TraceModel model(root, c.before);
    model.read(trace);
    CrashBounds bounds;
    if (c.allSubsetsUpTo) {
        bounds.allSubsetsUpTo = *c.allSubsetsUpTo;
        bounds.sampled = 0;
    }
    bounds.fromPoint = c.atTheEnd ? model.points() - 1 : 0;
    const CrashStates states = model.crashStates(bounds);
    std::set<std::string> held;
    for (const CrashState& state : states.distinct) {
        held.insert(Held(model.treeOf(state), c.watched));
    }
    EXPECT_EQ(held, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Traces, CrashStateModel, ::testing::ValuesIn(ModelCases),
                         [](const auto& test) { return std::string(test.param.name); });

// A call the model cannot replay is named, never left out: the states would be wrong.
TEST(CrashStateModel, RefusesWhatItCannotReplay) {
    const std::string root = "/crash-root";
    const struct {
        const char* call;
        const char* said;
    } refused[] = {
        {R"(symlink("elsewhere", "@/state2") = 0)", "symlink"},
        {R"(mmap(NULL, 4096, PROT_READ|PROT_WRITE, MAP_SHARED, 3<@/state>, 0) = 0x7f0000000000)",
         "mapped"},
        {R"(copy_file_range(5</tmp/x>, NULL, 4<@/state>, NULL, 3, 0) = 3)", "copy_file_range"},
        {R"(pwrite64(3<@/state>, "ne"..., 3, 0) = 3)", "cut a string short"},
        {R"(rename("@/missing", "@/state") = 0)", "does not agree"},
    };
    for (const auto& r : refused) {
        TraceModel model(root, {{"state", false, Text("old"), 0}});
        try {
            model.read(Traced(r.call, root));
            ADD_FAILURE() << r.call << " was taken";
        } catch (const ModelError& failure) {
            EXPECT_NE(std::string(failure.what()).find(r.said), std::string::npos)
                << r.call << ": " << failure.what();
        }
    }
}

} // namespace
