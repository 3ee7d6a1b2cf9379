// Power cuts during a save, by the method of "All File Systems Are Not Created Equal" (OSDI
// 2014): one real save of vazode is traced with strace, every on-disk state that a power cut
// during it can leave is laid out again in the player's folder (the model and its bounds are
// written down at the top of fixtures/CrashStates.h), and each is opened with the real vazode,
// as the player's next `vazode show` would. After that open the state file must hold the old
// state or the new one, byte for byte; where it holds the new one, the backups folder must hold
// the old one. The open may refuse, but only with the file whole. Nothing here knows where the
// editor keeps its journals or temporaries: whatever it writes comes from the trace.
//
// Each case prints its counts: "power cuts, nesticle_first_save: ... crash states, ... failing".

#include "fixtures/CrashStates.h"
#include "fixtures/Player.h"
#include "fixtures/SampleParty.h"

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <iomanip>
#include <iostream>
#include <optional>
#include <set>
#include <sstream>

using namespace fixtures;
namespace fs = std::filesystem;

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

// --- Power cuts during the real saves ----------------------------------------------------------

const std::vector<std::string> Edits = {"set", "FILE", "party.Money=8765432", "1.CurHP=999",
                                        "2.Name=Quill"};

struct PowerCutCase {
    const char* name;
    SaveStateKind kind;
    bool secondName;                // the state has a second hard link beside it
    std::vector<std::string> first; // a save made before the one traced, or none
    std::vector<std::string> traced;
};

void PrintTo(const PowerCutCase& c, std::ostream* out) {
    *out << c.name;
}

const PowerCutCase PowerCutCases[] = {
    {"nesticle_first_save", SaveStateKind::NESticle, false, {}, Edits},
    {"nesticle_later_save",
     SaveStateKind::NESticle,
     false,
     {"set", "FILE", "party.Money=1111"},
     Edits},
    {"fceux_later_save", SaveStateKind::Fceux, false, {"set", "FILE", "party.Money=1111"}, Edits},
    {"fceux_linked_later_save",
     SaveStateKind::Fceux,
     true,
     {"set", "FILE", "party.Money=1111"},
     Edits},
    {"nesticle_restore", SaveStateKind::NESticle, false, Edits, {"restore", "FILE"}},
};

std::vector<std::string> For(std::vector<std::string> command, const std::string& file) {
    std::replace(command.begin(), command.end(), std::string("FILE"), file);
    return command;
}

std::string Hex(std::uint8_t byte) {
    std::ostringstream out;
    out << std::hex << std::setw(2) << std::setfill('0') << unsigned{byte};
    return out.str();
}

// The state file's bytes against the old and the new state.
std::string Compared(const Bytes& found, const Bytes& old, const Bytes& now) {
    std::ostringstream out;
    out << Grouped(found.size()) << " bytes (old " << Grouped(old.size()) << ", new "
        << Grouped(now.size()) << ")";
    const auto at = [](const Bytes& bytes, std::size_t n) {
        return n < bytes.size() ? Hex(bytes[n]) : std::string("--");
    };
    std::size_t shown = 0, notOld = 0, notNew = 0;
    const std::size_t size = std::max({found.size(), old.size(), now.size()});
    for (std::size_t n = 0; n < size; ++n) {
        const std::string f = at(found, n), o = at(old, n), w = at(now, n);
        notOld += f != o;
        notNew += f != w;
        if ((f != o || f != w) && shown++ < 16) {
            out << "\n    offset " << n << ": " << f << " (old " << o << ", new " << w << ")";
        }
    }
    out << "\n    " << Grouped(notOld) << " bytes differ from the old state, " << Grouped(notNew)
        << " from the new";
    return out.str();
}

// Why the state after the open breaks the promise, or nothing where it keeps it.
std::string Broken(const fs::path& file, const fs::path& backups, const Bytes& old,
                   const Bytes& now, const Ended& shown) {
    if (shown.signal != 0) {
        return shown.signal == SIGKILL
                   ? "the open did not end"
                   : "the open was ended by signal " + std::to_string(shown.signal);
    }
    if (!fs::is_regular_file(fs::symlink_status(file))) {
        return "the state file is gone";
    }
    const Bytes found = ReadFileBytes(file.string());
    if (found == old) {
        return "";
    }
    if (found != now) {
        return "the state file is neither the old state nor the new one";
    }
    if (fs::is_directory(fs::symlink_status(backups))) {
        for (const fs::directory_entry& entry : fs::directory_iterator(backups)) {
            // A temporary's name begins with a dot; a backup's never does.
            if (!entry.path().filename().string().starts_with(".") &&
                fs::is_regular_file(entry.symlink_status()) &&
                ReadFileBytes(entry.path().string()) == old) {
                return "";
            }
        }
    }
    return "the new state, and no backup of the old one";
}

class PowerCuts : public ::testing::TestWithParam<PowerCutCase> {};

TEST_P(PowerCuts, LeaveTheOldStateOrTheNewWithItsBackup) {
    if (!Installed("strace")) {
        GTEST_SKIP() << "strace is not installed: the save cannot be traced";
    }
    const PowerCutCase& c = GetParam();
    Player player(c.kind);
    const fs::path root = player.dir.path();
    if (c.secondName) {
        fs::create_hard_link(player.file, player.dir.file("slot-link" + ExtensionOf(c.kind)));
    }
    if (!c.first.empty()) {
        const Ended first = player.run(For(c.first, player.file));
        ASSERT_EQ(first.status, 0) << first.err;
    }
    const Bytes old = ReadFileBytes(player.file);
    const Tree before = ReadTree(root);

    TempDir traces;
    const std::string traceFile = traces.file("trace");
    std::vector<std::string> traced = {"/usr/bin/strace", "-f", "-qq", "-y", "-xx", "-s",
                                       "16777216"};
    traced.insert(traced.end(), {"-o", traceFile, "-e", "trace=" + TracedCalls()});
    for (const std::string& arg : player.vazode(For(c.traced, player.file))) {
        traced.push_back(arg);
    }
    const Ended saved = Program(traced, WithoutLeakCheck(player.env)).wait();
    ASSERT_EQ(saved.status, 0) << saved.err;
    const Bytes now = ReadFileBytes(player.file);
    ASSERT_NE(now, old) << "the traced command changed nothing";

    TraceModel model(root, before);
    const Bytes trace = ReadFileBytes(traceFile);
    model.read(std::string(trace.begin(), trace.end()));
    const Tree left = model.applied();
    ASSERT_EQ(TreeDifferences(ReadTree(root), left), "")
        << "the model, every call applied, is not what the save left";

    const CrashStates states = model.crashStates();
    // Each state is laid out where the player's files were, not in a copy elsewhere: the editor
    // names what it keeps of a state after the state's path, as a power cut leaves it.
    TempDir aside;
    ReplayRoot replay(root, left, aside.path());
    std::size_t failing = 0;
    std::map<std::string, std::size_t> reasons;
    std::string first;
    for (const CrashState& state : states.distinct) {
        const Tree tree = model.treeOf(state);
        replay.lay(tree);
        // Thousands of opens: the sanitizers' leak check at each exit would only repeat itself.
        const Ended shown =
            Program(player.vazode({"show", player.file}), WithoutLeakCheck(player.env))
                .wait(std::chrono::seconds(30));
        const std::string broken = Broken(player.file, player.backups(), old, now, shown);
        if (!broken.empty()) {
            ++reasons[broken];
        }
        if (!broken.empty() && failing++ == 0) {
            std::ostringstream report;
            report << broken << ": " << model.describe(state) << "\n  files before the open:\n"
                   << ListTree(tree) << "  the open: exit " << shown.status
                   << ", said: " << shown.err.substr(0, 400) << "\n  files after the open:\n"
                   << ListTree(ReadTree(root));
            if (fs::is_regular_file(player.file)) {
                report << "  the state file: " << Compared(ReadFileBytes(player.file), old, now);
            }
            first = report.str();
        }
    }
    std::cout << "power cuts, " << c.name << ": " << Grouped(model.calls()) << " calls, "
              << Grouped(model.operations()) << " operations, " << Grouped(model.points())
              << " points; " << Grouped(states.enumerated) << " crash states, "
              << Grouped(states.distinct.size()) << " distinct, " << Grouped(failing)
              << " failing\n";
    for (const auto& [reason, count] : reasons) {
        std::cout << "  " << Grouped(count) << ": " << reason << "\n";
    }
    EXPECT_EQ(failing, 0u) << Grouped(failing) << " of " << Grouped(states.distinct.size())
                           << " crash states break the promise. The first: " << first;
}

INSTANTIATE_TEST_SUITE_P(Saves, PowerCuts, ::testing::ValuesIn(PowerCutCases),
                         [](const auto& test) { return std::string(test.param.name); });

} // namespace
