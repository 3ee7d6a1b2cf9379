// What the player is promised about backups and saves, held against the real vazode under the
// failures a player meets: a disk that fills up half-way, a clock set back, a save ended by a
// signal or killed, a backups folder that is not theirs alone, a memory card without hard links.
// Failures are injected with strace at the n-th system call; every process is ended by its PID.

#include "fixtures/OtherProgram.h"
#include "fixtures/Player.h"
#include "fixtures/SameBytes.h"
#include "fixtures/SampleParty.h"
#include "layout/Backups.h"
#include "layout/Journal.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <grp.h>
#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <random>
#include <sstream>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace fixtures;
namespace fs = std::filesystem;

namespace {

std::string MoneyOf(const Player& player, const std::string& file = {}) {
    TempDir out;
    const std::string shown = out.file("shown");
    Program show({"/bin/sh", "-c",
                  std::string(VELMORA_VAZODE_BINARY) + " show '" +
                      (file.empty() ? player.file : file) + "' party.Money > '" + shown + "'"},
                 player.env);
    show.wait();
    const Bytes said = ReadFileBytes(shown);
    return std::string(said.begin(), said.end());
}

// --- A refused write leaves the backups as they were -----------------------------------------

struct RefusedWrite {
    const char* name;
    SaveStateKind kind;
    std::vector<std::string> command; // FILE stands for the state
    const char* injection;
};

void PrintTo(const RefusedWrite& c, std::ostream* out) {
    *out << c.name;
}

// With ten backups kept, the disk fills up at the write after the backup: the state's first
// byte in place, or the temporary of its replacement.
const RefusedWrite RefusedWrites[] = {
    {"nesticle_set",
     SaveStateKind::NESticle,
     {"set", "FILE", "party.Money=8765432"},
     "pwrite64:error=ENOSPC:when=3"},
    {"fceux_set",
     SaveStateKind::Fceux,
     {"set", "FILE", "party.Money=8765432"},
     "pwrite64:error=ENOSPC:when=2"},
    {"fceux_restore_oldest",
     SaveStateKind::Fceux,
     {"restore", "FILE", "10"},
     "pwrite64:error=ENOSPC:when=2"},
    {"nesticle_restore_oldest",
     SaveStateKind::NESticle,
     {"restore", "FILE", "10"},
     "pwrite64:error=ENOSPC:when=2"},
    {"nesticle_max_money",
     SaveStateKind::NESticle,
     {"max-money", "FILE"},
     "pwrite64:error=ENOSPC:when=3"},
};

class RefusedWrites_ : public ::testing::TestWithParam<RefusedWrite> {};

TEST_P(RefusedWrites_, LeaveTheFileAndTheBackupsAsTheyWere) {
    if (!Installed("strace")) {
        GTEST_SKIP() << "strace is not installed";
    }
    const RefusedWrite& refused = GetParam();
    Player player(refused.kind);
    player.saveTimes(11);
    const Bytes file = ReadFileBytes(player.file);
    const std::map<std::string, Bytes> kept = player.folder();
    ASSERT_EQ(kept.size(), BackupsKeptOfEachState);
    std::vector<std::string> command = refused.command;
    std::replace(command.begin(), command.end(), std::string("FILE"), player.file);
    for (int time = 0; time < 3; ++time) {
        const Ended ended = player.injected(refused.injection, command);
        EXPECT_EQ(ended.status, 2) << ended.err;
        EXPECT_NE(ended.err.find("no space left on the disk"), std::string::npos) << ended.err;
    }
    EXPECT_TRUE(SameBytes(ReadFileBytes(player.file), file));
    EXPECT_EQ(player.folder(), kept) << "not one backup replaced, added or removed";
}

INSTANTIATE_TEST_SUITE_P(Backups, RefusedWrites_, ::testing::ValuesIn(RefusedWrites),
                         [](const auto& test) { return std::string(test.param.name); });

// --- The order is the order of writing --------------------------------------------------------

// A handheld without a clock battery, or a clock corrected by a day: the save made with the
// clock behind is still the newest, restored as such and never the one pruned.
TEST(BackupOrder, IsTheOrderOfWritingNotTheClock) {
    if (!Installed("faketime")) {
        GTEST_SKIP() << "faketime is not installed";
    }
    Player player(SaveStateKind::Fceux);
    player.saveTimes(10);
    Program behind({"/usr/bin/faketime", "-f", "-1d", VELMORA_VAZODE_BINARY, "set", player.file,
                    "party.Money=777"},
                   WithoutLeakCheck(player.env));
    ASSERT_EQ(behind.wait().status, 0);
    const auto listed = BackupFolder(player.backups()).of(player.file);
    ASSERT_EQ(listed.size(), BackupsKeptOfEachState) << "none pruned but the oldest";
    EXPECT_LT(listed.front().time, listed[1].time) << "the newest was made with the clock behind";
    // The newest backup is the state the clock-behind save replaced: money 1010.
    ASSERT_EQ(player.run({"restore", player.file}).status, 0);
    EXPECT_EQ(MoneyOf(player), "party.Money=1010\n");
}

// --- Killed saves -----------------------------------------------------------------------------

const std::vector<std::string> Edits = {"set", "FILE", "party.Money=8765432", "1.CurHP=999",
                                        "2.Name=Quill"};

std::vector<std::string> EditsOf(const Player& player) {
    std::vector<std::string> edits = Edits;
    edits[1] = player.file;
    return edits;
}

// How long one save of the edits takes here, from its start to its end: random kills fall in it.
std::chrono::microseconds SaveTime(const Player& player) {
    const auto start = std::chrono::steady_clock::now();
    Program save(player.vazode(EditsOf(player)), player.env);
    save.wait();
    WriteFileBytes(player.file, player.before);
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() -
                                                                 start);
}

Bytes Edited(SaveStateKind kind) {
    Player edited(kind);
    EXPECT_EQ(edited.run(EditsOf(edited)).status, 0);
    return ReadFileBytes(edited.file);
}

// After the next open of the file (a show), the file holds what it held before or all of the
// edits, nothing between, and no journal is left.
void ExpectAllOrNone(const Player& player, const Bytes& after, const std::string& round) {
    const Ended shown = player.run({"show", player.file});
    ASSERT_EQ(shown.status, 0) << round << ": " << shown.err;
    const Bytes now = ReadFileBytes(player.file);
    EXPECT_TRUE(now == player.before || now == after) << round << ": a torn file";
    for (const auto& [name, bytes] : player.folder()) {
        EXPECT_FALSE(name.ends_with("journal")) << round;
    }
    for (const auto& entry : fs::directory_iterator(player.dir.path())) {
        EXPECT_EQ(entry.path().filename().string().find("journal"), std::string::npos) << round;
    }
}

TEST(KilledSaves, AreUndoneByTheNextOpenAtEveryWrite) {
    if (!Installed("strace")) {
        GTEST_SKIP() << "strace is not installed";
    }
    const Bytes after = Edited(SaveStateKind::NESticle);
    // The backup, the journal, then the eleven bytes of the edits, and past the last.
    for (int when = 1; when <= 14; ++when) {
        Player player(SaveStateKind::NESticle);
        const std::string round = "killed at write " + std::to_string(when);
        const Ended killed = player.injected("pwrite64:signal=SIGKILL:when=" + std::to_string(when),
                                             EditsOf(player));
        // A kill after the last byte, before the save ended, leaves all its bytes: undone too.
        const bool changed =
            killed.signal == SIGKILL && ReadFileBytes(player.file) != player.before;
        const Ended shown = player.run({"show", player.file});
        EXPECT_EQ(shown.err.find("was stopped half-way; the file was put back") !=
                      std::string::npos,
                  changed)
            << round << ": " << shown.err;
        EXPECT_TRUE(
            SameBytes(ReadFileBytes(player.file), killed.signal == SIGKILL ? player.before : after))
            << round;
        ExpectAllOrNone(player, after, round);
    }
}

// Killed at a random moment, again and again: never a mix of old and new values.
TEST(KilledSaves, AtRandomMomentsNeverLeaveAMix) {
    const Bytes after = Edited(SaveStateKind::NESticle);
    Player player(SaveStateKind::NESticle);
    std::mt19937 random(20261217);
    std::uniform_int_distribution<long> micros(0, SaveTime(player).count());
    int undone = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (int round = 0; round < 300 && std::chrono::steady_clock::now() < until; ++round) {
        WriteFileBytes(player.file, player.before);
        Program save(player.vazode(EditsOf(player)), player.env);
        std::this_thread::sleep_for(std::chrono::microseconds(micros(random)));
        ::kill(save.pid(), SIGKILL);
        save.wait();
        const Ended shown = player.run({"show", player.file});
        undone += shown.err.find("was stopped half-way") != std::string::npos;
        const Bytes now = ReadFileBytes(player.file);
        ASSERT_TRUE(now == player.before || now == after) << "round " << round;
    }
    std::cout << "saves undone after a kill: " << undone << '\n';
}

// Ctrl+C, a closed terminal or a plain kill during a save wait for it: the save ends whole, then
// the signal ends vazode as it would have, with nothing left to undo.
TEST(HeldSignals, LetASaveInPlaceEndWhole) {
    if (!Installed("strace")) {
        GTEST_SKIP() << "strace is not installed";
    }
    const Bytes after = Edited(SaveStateKind::NESticle);
    for (const char* signal : {"SIGINT", "SIGTERM", "SIGHUP"}) {
        Player player(SaveStateKind::NESticle);
        // Between the first and the second byte of the edits.
        player.injected(std::string("pwrite64:signal=") + signal + ":when=4", EditsOf(player));
        EXPECT_TRUE(SameBytes(ReadFileBytes(player.file), after)) << signal;
        for (const auto& [name, bytes] : player.folder()) {
            EXPECT_FALSE(name.ends_with("journal")) << signal;
        }
    }
}

// The same signals sent at random moments: the file holds the old state or the new one without
// any open undoing it, and the signal still ends vazode.
TEST(HeldSignals, AtRandomMomentsNeverLeaveAMix) {
    const Bytes after = Edited(SaveStateKind::NESticle);
    std::mt19937 random(17122026);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        Player player(SaveStateKind::NESticle);
        std::uniform_int_distribution<long> micros(0, SaveTime(player).count());
        const auto ownUntil =
            std::min(until, std::chrono::steady_clock::now() + std::chrono::seconds(10));
        for (int round = 0; round < 100 && std::chrono::steady_clock::now() < ownUntil; ++round) {
            WriteFileBytes(player.file, player.before);
            Program save(player.vazode(EditsOf(player)), player.env);
            std::this_thread::sleep_for(std::chrono::microseconds(micros(random)));
            ::kill(save.pid(), signal);
            const Ended ended = save.wait();
            EXPECT_TRUE(ended.signal == signal || ended.status == 0) << round << ": " << ended.err;
            const Bytes now = ReadFileBytes(player.file);
            ASSERT_TRUE(now == player.before || now == after) << signal << " round " << round;
            for (const auto& [name, bytes] : player.folder()) {
                ASSERT_FALSE(name.ends_with("journal")) << signal << " round " << round;
            }
        }
    }
}

// A folder that takes no new file (immutable here, as a folder of another user's is to the
// player) while its state can be written: the journal goes to the backups folder, and the next
// open finds it there.
TEST(KilledSaves, InAFolderThatTakesNoFileAreUndoneFromTheBackupsFolder) {
    if (!Installed("strace") || !Installed("chattr") || ::geteuid() != 0) {
        GTEST_SKIP() << "needs root, strace and chattr";
    }
    Player player(SaveStateKind::NESticle);
    const std::string folder = player.dir.file("states");
    fs::create_directories(folder);
    const std::string file = folder + "/party.st0";
    WriteFileBytes(file, player.before);
    if (std::system(("chattr +i '" + folder + "' 2>/dev/null").c_str()) != 0) {
        GTEST_SKIP() << "this file system has no immutable folders";
    }
    struct Mutable {
        std::string folder;
        ~Mutable() { (void)!std::system(("chattr -i '" + folder + "'").c_str()); }
    } mutableAgain{folder};
    std::vector<std::string> edits = EditsOf(player);
    edits[1] = file;
    // The backup, the journal, one byte of the edits: killed before the second.
    const Ended killed = player.injected("pwrite64:signal=SIGKILL:when=4", edits);
    ASSERT_EQ(killed.signal, SIGKILL) << killed.err;
    ASSERT_NE(ReadFileBytes(file), player.before) << "killed half-way";
    const auto journals = [&] {
        int found = 0;
        for (const auto& [name, bytes] : player.folder()) {
            found += name.ends_with("~journal");
        }
        return found;
    };
    EXPECT_EQ(journals(), 1);
    const Ended shown = player.run({"show", file});
    EXPECT_EQ(shown.status, 0) << shown.err;
    EXPECT_NE(shown.err.find("the file was put back"), std::string::npos) << shown.err;
    EXPECT_TRUE(SameBytes(ReadFileBytes(file), player.before));
    EXPECT_EQ(journals(), 0);
}

// --- A flush the disk does not confirm fails the save -------------------------------------------

// The saves of each way a file is written, each after one save that kept a backup, so that the
// second keeps none of its own and every flush it makes is one its promise depends on.
struct FlushedSave {
    const char* name;
    SaveStateKind kind;
    std::vector<std::string> command; // FILE stands for the state
    bool linked = false;              // a second name: a replacement is written in place
};

void PrintTo(const FlushedSave& c, std::ostream* out) {
    *out << c.name;
}

const FlushedSave FlushedSaves[] = {
    {"nesticle_in_place", SaveStateKind::NESticle, Edits},
    {"fceux_replaced", SaveStateKind::Fceux, Edits},
    {"fceux_linked_in_place", SaveStateKind::Fceux, Edits, true},
    {"nesticle_restore", SaveStateKind::NESticle, {"restore", "FILE"}},
    {"fceux_linked_restore", SaveStateKind::Fceux, {"restore", "FILE"}, true},
};

// A player's state as a save leaves it: saved once (its backup kept), linked where the case
// says; the command with the state's name in it.
struct Saved {
    Player player;
    std::vector<std::string> command;
    Bytes before; // what the command saves over
    explicit Saved(const FlushedSave& c) : player(c.kind) {
        EXPECT_EQ(player.run({"set", player.file, "party.Money=1001"}).status, 0);
        if (c.linked) {
            fs::create_hard_link(player.file, player.dir.file("linked"));
        }
        before = ReadFileBytes(player.file);
        command = c.command;
        std::replace(command.begin(), command.end(), std::string("FILE"), player.file);
    }
};

// How many times the command flushes a file or a folder.
int FlushesOf(const FlushedSave& c) {
    Saved saved(c);
    const std::string trace = saved.player.dir.file("trace");
    std::vector<std::string> traced = {"/usr/bin/strace",       "-f", "-qq", "-e",
                                       "trace=fsync,fdatasync", "-o", trace};
    for (const std::string& arg : saved.player.vazode(saved.command)) {
        traced.push_back(arg);
    }
    EXPECT_EQ(Program(traced, WithoutLeakCheck(saved.player.env)).wait().status, 0);
    const Bytes lines = ReadFileBytes(trace);
    return static_cast<int>(std::count(lines.begin(), lines.end(), '\n'));
}

class FailedFlushes : public ::testing::TestWithParam<FlushedSave> {};

// Each flush in turn fails with EIO (the disk said no; the kernel may have dropped the pages):
// the save says so and is never reported done; the next open finds the old state or the new one
// whole, and the new one only with the old kept as a backup.
TEST_P(FailedFlushes, AreFailedSavesAndTheNextOpenFindsAWholeState) {
    if (!Installed("strace")) {
        GTEST_SKIP() << "strace is not installed";
    }
    const FlushedSave& c = GetParam();
    Bytes after;
    {
        Saved done(c);
        ASSERT_EQ(done.player.run(done.command).status, 0);
        after = ReadFileBytes(done.player.file);
    }
    const int flushes = FlushesOf(c);
    ASSERT_GT(flushes, 0);
    for (int when = 1; when <= flushes; ++when) {
        Saved saved(c);
        const std::string round =
            "flush " + std::to_string(when) + " of " + std::to_string(flushes);
        const Ended failed =
            saved.player.injected("fsync:error=EIO:when=" + std::to_string(when), saved.command);
        EXPECT_EQ(failed.status, 2) << round << ": " << failed.err;
        EXPECT_NE(failed.err.find("input/output error"), std::string::npos)
            << round << ": " << failed.err;
        const Ended shown = saved.player.run({"show", saved.player.file});
        EXPECT_EQ(shown.status, 0) << round << ": " << shown.err;
        const Bytes now = ReadFileBytes(saved.player.file);
        ASSERT_TRUE(now == saved.before || now == after) << round << ": a torn file";
        if (now == after) {
            bool backedUp = false;
            for (const auto& [name, bytes] : saved.player.folder()) {
                backedUp = backedUp || bytes == saved.before;
            }
            EXPECT_TRUE(backedUp) << round << ": the new state without the old one's backup";
        }
        if (c.linked) {
            EXPECT_EQ(ReadFileBytes(saved.player.dir.file("linked")), now) << round;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Saves, FailedFlushes, ::testing::ValuesIn(FlushedSaves),
                         [](const auto& test) { return std::string(test.param.name); });

// The open that puts a stopped save back flushes what it put back: where the disk does not
// confirm it, the open is refused with the reason and the journal stays for the next open.
TEST(FailedFlushes, OfAPutBackKeepTheJournalForTheNextOpen) {
    if (!Installed("strace")) {
        GTEST_SKIP() << "strace is not installed";
    }
    Player player(SaveStateKind::NESticle);
    const Ended killed = player.injected("pwrite64:signal=SIGKILL:when=4", EditsOf(player));
    ASSERT_EQ(killed.signal, SIGKILL);
    ASSERT_NE(ReadFileBytes(player.file), player.before) << "killed half-way";
    const Ended refused = player.injected("fsync:error=EIO:when=1", {"show", player.file});
    EXPECT_EQ(refused.status, 2) << refused.err;
    EXPECT_NE(refused.err.find("cannot be put back now"), std::string::npos) << refused.err;
    EXPECT_TRUE(fs::exists(player.dir.file(JournalNameBeside(player.file))));
    // The refused open put the bytes back all the same; the next one finds the file whole.
    const Ended shown = player.run({"show", player.file});
    EXPECT_EQ(shown.status, 0) << shown.err;
    EXPECT_TRUE(SameBytes(ReadFileBytes(player.file), player.before));
    EXPECT_FALSE(fs::exists(player.dir.file(JournalNameBeside(player.file))));
}

// A state of today's emulators with a second name is written over the file itself: killed at
// any of its writes, the next open finds it old or new whole, through both names.
TEST(KilledSaves, OfALinkedStateAreUndoneByTheNextOpen) {
    if (!Installed("strace")) {
        GTEST_SKIP() << "strace is not installed";
    }
    const Bytes after = [] {
        Player edited(SaveStateKind::Fceux);
        fs::create_hard_link(edited.file, edited.dir.file("linked"));
        EXPECT_EQ(edited.run(EditsOf(edited)).status, 0);
        return ReadFileBytes(edited.file);
    }();
    for (int when = 1; when <= 6; ++when) {
        Player player(SaveStateKind::Fceux);
        fs::create_hard_link(player.file, player.dir.file("linked"));
        const std::string round = "killed at write " + std::to_string(when);
        player.injected("pwrite64:signal=SIGKILL:when=" + std::to_string(when), EditsOf(player));
        ExpectAllOrNone(player, after, round);
        EXPECT_EQ(ReadFileBytes(player.dir.file("linked")), ReadFileBytes(player.file)) << round;
    }
}

// --- The backups folder is the player's alone --------------------------------------------------

struct FolderCase {
    const char* name;
    bool needsRoot; // to make a folder another user's
    std::function<void(const Player&)> arrange;
    const char* refusal; // none: the save goes on
    std::function<void(const Player&)> check;
};

void PrintTo(const FolderCase& c, std::ostream* out) {
    *out << c.name;
}

void MakeFolder(const std::string& path, fs::perms mode) {
    fs::create_directories(path);
    fs::permissions(path, mode);
}

fs::perms ModeOf(const std::string& path) {
    return fs::symlink_status(path).permissions();
}

const FolderCase FolderCases[] = {
    {"backups_of_another_user",
     true,
     [](const Player& p) {
         MakeFolder(p.backups(), fs::perms::owner_all);
         ASSERT_EQ(::chown(p.backups().c_str(), UnprivilegedId, UnprivilegedId), 0);
     },
     "velmora-vazode/backups belongs to another user",
     {}},
    {"home_of_another_user",
     true,
     [](const Player& p) {
         ASSERT_EQ(::chown(p.dir.file("home").c_str(), UnprivilegedId, UnprivilegedId), 0);
     },
     "/home belongs to another user",
     {}},
    {"state_home_written_by_all",
     false,
     [](const Player& p) { MakeFolder(p.dir.file("home/state"), fs::perms::all); },
     "/home/state may be written by every user",
     {}},
    {"backups_a_link_to_elsewhere", false,
     [](const Player& p) {
         MakeFolder(p.dir.file("elsewhere"), fs::perms(0755));
         MakeFolder(p.dir.file("home/state/velmora-vazode"), fs::perms::owner_all);
         fs::create_directory_symlink(p.dir.file("elsewhere"), p.backups());
     },
     "velmora-vazode/backups is a symbolic link",
     [](const Player& p) { EXPECT_EQ(ModeOf(p.dir.file("elsewhere")), fs::perms(0755)); }},
    {"own_backups_open_to_all", false,
     [](const Player& p) { MakeFolder(p.backups(), fs::perms::all); }, nullptr,
     [](const Player& p) {
         EXPECT_EQ(ModeOf(p.backups()), fs::perms::owner_all);
         EXPECT_EQ(p.folder().size(), 1u);
     }},
};

class BackupsFolder : public ::testing::TestWithParam<FolderCase> {};

TEST_P(BackupsFolder, IsThePlayersAloneOrTheSaveIsRefused) {
    const FolderCase& c = GetParam();
    if (c.needsRoot && ::geteuid() != 0) {
        GTEST_SKIP() << "only root can give a folder to another user";
    }
    Player player(SaveStateKind::Fceux);
    c.arrange(player);
    const Ended saved = player.run({"set", player.file, "party.Money=4321"});
    if (c.refusal != nullptr) {
        EXPECT_EQ(saved.status, 2);
        EXPECT_NE(saved.err.find(c.refusal), std::string::npos) << saved.err;
        EXPECT_NE(saved.err.find("nothing was written (vazode --no-backup"), std::string::npos)
            << saved.err;
        EXPECT_TRUE(SameBytes(ReadFileBytes(player.file), player.before));
        EXPECT_EQ(player.run({"--no-backup", "set", player.file, "party.Money=4321"}).status, 0)
            << "the way out it names";
    } else {
        EXPECT_EQ(saved.status, 0) << saved.err;
    }
    if (c.check) {
        c.check(player);
    }
}

INSTANTIATE_TEST_SUITE_P(Backups, BackupsFolder, ::testing::ValuesIn(FolderCases),
                         [](const auto& test) { return std::string(test.param.name); });

// Whatever the umask, every folder the save makes is the player's alone.
TEST(BackupsFolder, IsMadeForThePlayerAloneWhateverTheUmask) {
    Player player(SaveStateKind::NESticle);
    Program saved(player.vazode({"set", player.file, "party.Money=4321"}), player.env,
                  [] { ::umask(0); });
    ASSERT_EQ(saved.wait().status, 0);
    for (const char* folder :
         {"home/state", "home/state/velmora-vazode", "home/state/velmora-vazode/backups"}) {
        EXPECT_EQ(ModeOf(player.dir.file(folder)), fs::perms::owner_all) << folder;
    }
    for (const auto& entry : fs::directory_iterator(player.backups())) {
        EXPECT_EQ(ModeOf(entry.path().string()), fs::perms::owner_read | fs::perms::owner_write);
    }
}

// A link planted in the folder under a backup's name is neither listed nor restored.
TEST(BackupsFolder, FollowsNoLinkPlantedInIt) {
    Player player(SaveStateKind::NESticle);
    player.saveTimes(1);
    const std::string outside = player.dir.file("outside.st0");
    SampleParty(SaveStateKind::NESticle).set(1, Field::Money, 4242).writeTo(outside);
    const std::string real = player.folder().begin()->first;
    fs::create_symlink(outside, player.backups() + "/" + real.substr(0, real.find("~000")) +
                                    "~000000000099~20991231T000000000Z");
    ASSERT_EQ(player.run({"restore", player.file}).status, 0);
    EXPECT_EQ(MoneyOf(player), "party.Money=52340\n");
    EXPECT_EQ(BackupFolder(player.backups()).of(player.file).size(), 2u)
        << "the real one and the one the restore kept, not the link";
}

// Without HOME (cron, a service, env -i) the password database names the home; a user it knows
// nothing of cannot keep backups, and is told so.
TEST(BackupsFolder, WithoutHomeTheSystemsHomeOrARefusal) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only root can become users without a home of their own";
    }
    struct {
        unsigned user;
        const char* said;
    } users[] = {{UnprivilegedId, "/nonexistent/.local/state/velmora-vazode/backups"},
                 {54321, "no home folder is known"}};
    for (const auto& u : users) {
        Player player(SaveStateKind::NESticle);
        fs::permissions(player.dir.path(), fs::perms::all);
        fs::permissions(player.file, fs::perms(0666));
        // The build may lie in a folder of root's alone: the user runs a copy it can reach.
        const std::string vazode = player.dir.file("vazode");
        fs::copy_file(VELMORA_VAZODE_BINARY, vazode);
        fs::permissions(vazode, fs::perms(0755));
        Program saved({vazode, "set", player.file, "party.Money=4321"}, {{"PATH", "/usr/bin:/bin"}},
                      [user = u.user] {
                          (void)!::setgroups(0, nullptr);
                          (void)!::setgid(user);
                          (void)!::setuid(user);
                      });
        const Ended ended = saved.wait();
        EXPECT_EQ(ended.status, 2) << ended.err;
        EXPECT_NE(ended.err.find(u.said), std::string::npos) << ended.err;
        EXPECT_TRUE(SameBytes(ReadFileBytes(player.file), player.before));
    }
}

// --- Memory cards and long names ---------------------------------------------------------------

// FAT and exFAT have no hard links, and FUSE file systems often no exchange nor a rename that
// replaces nothing: the backup takes its place all the same, and the save with it.
TEST(MemoryCards, KeepBackupsWithoutLinksOrExchanges) {
    if (!Installed("strace")) {
        GTEST_SKIP() << "strace is not installed";
    }
    for (const char* injections :
         {"linkat:error=EPERM", "linkat:error=EPERM renameat2:error=EINVAL"}) {
        for (const SaveStateKind kind : {SaveStateKind::NESticle, SaveStateKind::Fceux}) {
            Player player(kind);
            const Ended saved =
                player.injected(injections, {"set", player.file, "party.Money=4321"});
            ASSERT_EQ(saved.status, 0) << injections << ": " << saved.err;
            EXPECT_EQ(MoneyOf(player), "party.Money=4321\n") << injections;
            const std::map<std::string, Bytes> folder = player.folder();
            ASSERT_EQ(folder.size(), 1u) << injections << ": the backup alone, no temporary";
            EXPECT_TRUE(SameBytes(folder.begin()->second, player.before)) << injections;
        }
    }
}

TEST(MemoryCards, AStateOfTheLongestNameKeepsItsBackups) {
    Player player(SaveStateKind::Fceux, std::string(240, 'n'));
    player.saveTimes(2);
    const auto kept = BackupFolder(player.backups()).of(player.file);
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_LE(kept.front().name.size(), 255u);
}

// A real exFAT card, through FUSE on a loop device, where this machine lets root make one: mounted
// and unmounted at will, at any place, as a player pulls a card and puts it back.
class ExfatCard {
public:
    ExfatCard() {
        if (::geteuid() != 0 || !Installed("mkfs.exfat") || !Installed("mount.exfat-fuse") ||
            !Installed("losetup")) {
            why_ = "needs root, exfatprogs and exfat-fuse";
            return;
        }
        const std::string image = dir_.file("card.img");
        if (std::system(
                ("truncate -s 32M '" + image + "' && mkfs.exfat '" + image + "' >/dev/null 2>&1")
                    .c_str()) != 0) {
            why_ = "mkfs.exfat could not make a card";
            return;
        }
        const std::string loopFile = dir_.file("loop");
        if (std::system(
                ("losetup -f --show '" + image + "' > '" + loopFile + "' 2>/dev/null").c_str()) !=
            0) {
            why_ = "no loop device can be had here";
            return;
        }
        const Bytes loopName = ReadFileBytes(loopFile);
        loop_.assign(loopName.begin(), loopName.end() - 1);
    }
    ExfatCard(const ExfatCard&) = delete;
    ExfatCard& operator=(const ExfatCard&) = delete;
    ~ExfatCard() {
        unmount();
        if (!loop_.empty()) {
            (void)!std::system(("losetup -d '" + loop_ + "'").c_str());
        }
    }
    // Why no card can be had here; empty where it can.
    const std::string& unusable() const { return why_; }

    // Mounts the card at a new place of its own (a new mount: other inode numbers); its path, or
    // empty where exfat-fuse could not mount it.
    std::string mount(bool readOnly = false) {
        unmount();
        mounted_ = dir_.file("mnt" + std::to_string(++mounts_));
        fs::create_directories(mounted_);
        std::vector<std::string> args = {"/usr/sbin/mount.exfat-fuse", "-d"};
        if (readOnly) {
            args.insert(args.end(), {"-o", "ro"});
        }
        args.insert(args.end(), {loop_, mounted_});
        fuse_ = std::make_unique<Program>(
            args, std::map<std::string, std::string>{{"PATH", "/usr/bin:/bin"}});
        for (int wait = 0; wait < 500 && !isMounted(); ++wait) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return isMounted() ? mounted_ : std::string();
    }
    void unmount() {
        if (fuse_) {
            (void)!std::system(("umount '" + mounted_ + "'").c_str());
            fuse_->wait(std::chrono::seconds(10));
            EXPECT_FALSE(isMounted());
            fuse_.reset();
        }
    }

private:
    bool isMounted() const {
        return std::system(("grep -q ' " + mounted_ + " ' /proc/mounts").c_str()) == 0;
    }

    TempDir dir_;
    std::string why_;
    std::string loop_;
    std::string mounted_;
    int mounts_ = 0;
    std::unique_ptr<Program> fuse_;
};

TEST(MemoryCards, ExfatKeepsBackupsAndSaves) {
    ExfatCard card;
    if (!card.unusable().empty()) {
        GTEST_SKIP() << card.unusable();
    }
    const std::string mounted = card.mount();
    if (mounted.empty()) {
        GTEST_SKIP() << "exfat-fuse could not mount a card here";
    }
    for (const SaveStateKind kind : {SaveStateKind::NESticle, SaveStateKind::Fceux}) {
        Player player(kind);
        player.env["XDG_STATE_HOME"] = mounted + "/state";
        const std::string onCard = mounted + "/party" + ExtensionOf(kind);
        WriteFileBytes(onCard, player.before);
        for (const char* money : {"party.Money=4321", "party.Money=5432"}) {
            const Ended saved = player.run({"set", onCard, money});
            EXPECT_EQ(saved.status, 0) << saved.err;
        }
        EXPECT_EQ(MoneyOf(player, onCard), "party.Money=5432\n");
        EXPECT_EQ(BackupFolder(mounted + "/state/velmora-vazode/backups").of(onCard).size(), 2u);
        EXPECT_EQ(player.run({"restore", onCard}).status, 0);
        EXPECT_EQ(MoneyOf(player, onCard), "party.Money=4321\n");
    }
}

// A save stopped half-way on a card, the card pulled and put back at another place (other inode
// numbers, another path): the journal travels with it. Mounted read-only, the open refuses
// rather than show the mix, and keeps the journal; mounted again for writing, the open puts the
// state back.
TEST(MemoryCards, AStoppedSaveIsPutBackWhereverTheCardComesBack) {
    if (!Installed("strace")) {
        GTEST_SKIP() << "strace is not installed";
    }
    ExfatCard card;
    if (!card.unusable().empty()) {
        GTEST_SKIP() << card.unusable();
    }
    const std::string first = card.mount();
    if (first.empty()) {
        GTEST_SKIP() << "exfat-fuse could not mount a card here";
    }
    Player player(SaveStateKind::NESticle);
    WriteFileBytes(first + "/party.st0", player.before);
    std::vector<std::string> edits = EditsOf(player);
    edits[1] = first + "/party.st0";
    // The backup, the journal, one byte of the edits: killed before the second.
    const Ended killed = player.injected("pwrite64:signal=SIGKILL:when=4", edits);
    ASSERT_EQ(killed.signal, SIGKILL) << killed.err;
    ASSERT_NE(ReadFileBytes(first + "/party.st0"), player.before) << "killed half-way";

    const std::string readOnly = card.mount(true);
    ASSERT_FALSE(readOnly.empty());
    const Ended refused = player.run({"show", readOnly + "/party.st0"});
    EXPECT_EQ(refused.status, 2) << refused.err;
    EXPECT_NE(refused.err.find("cannot be put back now"), std::string::npos) << refused.err;

    const std::string again = card.mount();
    ASSERT_FALSE(again.empty());
    const Ended shown = player.run({"show", again + "/party.st0"});
    EXPECT_EQ(shown.status, 0) << shown.err;
    EXPECT_NE(shown.err.find("the file was put back"), std::string::npos) << shown.err;
    EXPECT_TRUE(SameBytes(ReadFileBytes(again + "/party.st0"), player.before));
    EXPECT_FALSE(fs::exists(again + "/" + JournalNameBeside("party.st0")));
}

// A memory card that fills up: room for the backup, none for the state's new file. The save is
// refused and the ten backups it found are the ten it leaves, however often it is tried.
TEST(MemoryCards, AFullCardCostsNoBackup) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only root can mount a small file system";
    }
    TempDir card;
    if (std::system(
            ("mount -t tmpfs -o size=2m,mode=0700 tmpfs '" + card.path().string() + "'").c_str()) !=
        0) {
        GTEST_SKIP() << "no tmpfs can be mounted here";
    }
    {
        Player player(SaveStateKind::Fceux);
        player.env["XDG_STATE_HOME"] = card.file("state");
        const std::string onCard = card.file("party.fc0");
        WriteFileBytes(onCard, player.before);
        for (int n = 1; n <= 11; ++n) {
            ASSERT_EQ(player.run({"set", onCard, "party.Money=" + std::to_string(1000 + n)}).status,
                      0);
        }
        const BackupFolder folder(card.file("state/velmora-vazode/backups"));
        const std::vector<Backup> kept = folder.of(onCard);
        ASSERT_EQ(kept.size(), BackupsKeptOfEachState);
        // What is left: a backup's worth and a little, not the state's new file too.
        struct statvfs free {};
        ASSERT_EQ(::statvfs(card.path().c_str(), &free), 0);
        const auto left = free.f_bavail * free.f_frsize;
        const auto room = player.before.size() + player.before.size() / 2;
        ASSERT_GT(left, room);
        WriteFileBytes(card.file("filler"), Bytes(left - room, 0));
        const Bytes file = ReadFileBytes(onCard);
        for (int time = 0; time < 3; ++time) {
            const Ended refused = player.run({"set", onCard, "party.Money=8765432"});
            EXPECT_EQ(refused.status, 2) << refused.err;
            EXPECT_NE(refused.err.find("no space left on the disk"), std::string::npos)
                << refused.err;
        }
        EXPECT_TRUE(SameBytes(ReadFileBytes(onCard), file));
        const std::vector<Backup> after = folder.of(onCard);
        ASSERT_EQ(after.size(), kept.size());
        for (std::size_t n = 0; n < kept.size(); ++n) {
            EXPECT_EQ(after[n].name, kept[n].name);
        }
    }
    EXPECT_EQ(std::system(("umount '" + card.path().string() + "'").c_str()), 0);
}

// --- What killed writes leave ---------------------------------------------------------------

// A temporary of a killed backup write, and the empty place of one on a file system without
// links, go with the next save and are never counted as backups.
TEST(LeftOvers, OfKilledBackupWritesGoWithTheNextSave) {
    if (!Installed("strace")) {
        GTEST_SKIP() << "strace is not installed";
    }
    Player player(SaveStateKind::NESticle);
    player.injected("pwrite64:signal=SIGKILL:when=1", {"set", player.file, "party.Money=4321"});
    ASSERT_EQ(player.folder().size(), 1u);
    EXPECT_TRUE(player.folder().begin()->first.starts_with(".velmora-new-"));
    WriteFileBytes(player.backups() + "/party.st0~00000000~000000000050~20261217T000000000Z",
                   Bytes{});
    EXPECT_TRUE(BackupFolder(player.backups()).of(player.file).empty());
    ASSERT_EQ(player.run({"set", player.file, "party.Money=4321"}).status, 0);
    const std::map<std::string, Bytes> folder = player.folder();
    ASSERT_EQ(folder.size(), 1u);
    EXPECT_TRUE(SameBytes(folder.begin()->second, player.before));
}

// Saves of several programs share one backups folder: the sweep of what killed writes left never
// takes a temporary that another save is still writing.
TEST(LeftOvers, AreNeverTheTemporaryOfASaveUnderWay) {
    TempDir dir;
    const BackupFolder folder(dir.file("backups"));
    std::atomic<int> failures = 0;
    std::string firstFailure;
    std::mutex guard;
    std::vector<std::thread> savers;
    for (int saver = 0; saver < 4; ++saver) {
        savers.emplace_back([&, saver] {
            const std::string state = dir.file("slot" + std::to_string(saver) + ".st0");
            for (int round = 0; round < 300 && failures == 0; ++round) {
                try {
                    folder.keep(state, Bytes(64, static_cast<std::uint8_t>(round)));
                } catch (const EVelmoraError& failure) {
                    const std::lock_guard lock(guard);
                    if (failures++ == 0) {
                        firstFailure = failure.what();
                    }
                }
            }
        });
    }
    for (std::thread& saver : savers) {
        saver.join();
    }
    EXPECT_EQ(failures, 0) << firstFailure;
}

} // namespace
