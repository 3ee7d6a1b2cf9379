// The state as it was before the first write is kept, once for each state opened, whole, and
// within its bounds; a backup that cannot be kept stops the save before its first byte, and a
// backup put back is the state it was.

#include "fixtures/OtherProgram.h"
#include "fixtures/SameBytes.h"
#include "fixtures/SampleParty.h"
#include "layout/OpenSaveState.h"
#include "layout/QuickActions.h"

#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

using namespace fixtures;

namespace {

// Drives backups and journals against real files in a temporary folder and judges them by the
// bytes left on disk. Opened writes a sample party, remembers its bytes, opens it and points its
// backups into the same temporary folder; Save then prepares and commits one edit. The tests look
// up what was kept through a BackupFolder on that folder, newest first. The journal tests take
// their folder from the environment instead, because undoing happens inside OpenFile.
struct Opened {
    // Members are initialised in this order, and the order matters: the folder must exist before
    // the path, and the file must be written and read back before state opens it.
    TempDir dir;
    std::string path;
    Bytes before;
    OpenSaveState state;

    explicit Opened(SaveStateKind kind)
        : path(dir.file("party" + ExtensionOf(kind))), before([&] {
              SampleParty(kind).writeTo(path);
              return ReadFileBytes(path);
          }()),
          state(OpenSaveState::OpenFile(path, kind)) {
        // Must come before any save, so that backups land where folder() looks for them.
        state.keepBackupsIn(BackupFolder(dir.file("backups")));
    }
    BackupFolder folder() const { return BackupFolder(dir.file("backups")); }
};

const ShownEdit Strength{2, Field::Str, "99"};

void Save(OpenSaveState& state, const ShownEdit& edit) {
    // The edit is passed as a span of one. std::get throws if prepare answered with anything but a
    // PreparedChange, so a refused edit fails the test instead of passing unnoticed.
    state.commit(std::get<PreparedChange>(state.prepare({&edit, 1})));
}

struct FirstWrite {
    const char* name;
    std::function<void(OpenSaveState&)> write;
    // When false, the test demands that the folder holds no backup at all for the state.
    bool keeps; // a backup of the state as it was opened
};

void PrintTo(const FirstWrite& c, std::ostream* out) {
    *out << c.name;
}

const FirstWrite FirstWrites[] = {
    {"save", [](OpenSaveState& s) { Save(s, Strength); }, true},
    {"quick_action",
     [](OpenSaveState& s) {
         const QuickAction& money = QuickActionOf(QuickActionId::MaxMoney);
         s.commit(s.prepare({money.character, money.field, money.value, {}}));
     },
     true},
    {"two_saves",
     [](OpenSaveState& s) {
         // The second save goes through the same opened state, so it must not add a backup: one is
         // expected, holding the bytes from before the first save.
         Save(s, Strength), Save(s, {3, Field::Agi, "7"});
     },
     true},
    {"changed_since_opened",
     [](OpenSaveState& s) {
         Bytes other = ReadFileBytes(s.name());
         // XOR with 0xFF changes the byte whatever its value, and the length stays the same. The
         // save must then throw before a backup is kept.
         other.back() ^= 0xFF;
         WriteFileBytes(s.name(), other);
         EXPECT_THROW(Save(s, Strength), EFileChangedError);
     },
     false},
    {"nothing_changed",
     [](OpenSaveState& s) {
         // Writes back the text already shown, so the commit has nothing to change and no backup
         // is due.
         Save(s, {2, Field::Str, s.shown(2, Field::Str).text});
     },
     false},
};

class BackupBeforeTheFirstWrite
    : public ::testing::TestWithParam<std::tuple<SaveStateKind, FirstWrite>> {};

TEST_P(BackupBeforeTheFirstWrite, KeepsTheStateAsItWasOnce) {
    const auto& [kind, write] = GetParam();
    Opened opened(kind);
    write.write(opened.state);
    const std::vector<Backup> kept = opened.folder().of(opened.path);
    if (!write.keeps) {
        EXPECT_TRUE(kept.empty());
        return;
    }
    // An assertion that stops the test, since kept[0] is read next.
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_TRUE(SameBytes(ReadFileBytes(kept[0].path), opened.before));
    // A backup is readable and writable by its owner alone (0600), and the folder is open to its
    // owner alone (0700).
    EXPECT_EQ(std::filesystem::status(kept[0].path).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_EQ(std::filesystem::status(opened.dir.file("backups")).permissions(),
              std::filesystem::perms::owner_all);
    // Guards against an empty success: without a real change on disk, the comparison with the
    // backup would prove nothing.
    EXPECT_FALSE(SameBytes(ReadFileBytes(opened.path), opened.before));
}

// Two kinds times five writes give ten tests, each named after its layout and its write.
INSTANTIATE_TEST_SUITE_P(Backups, BackupBeforeTheFirstWrite,
                         ::testing::Combine(::testing::Values(SaveStateKind::NESticle,
                                                              SaveStateKind::Fceux),
                                            ::testing::ValuesIn(FirstWrites)),
                         [](const auto& test) {
                             return std::string(LayoutOf(std::get<0>(test.param)).name) + "_" +
                                    std::get<1>(test.param).name;
                         });

TEST(Backups, KeepTheNewestTenOfAStateAndBoundedInAll) {
    TempDir dir;
    const BackupFolder folder(dir.file("backups"));
    const std::string state = dir.file("slot.st0");
    for (std::uint8_t n = 0; n < 12; ++n) {
        // No file is ever written at this path: keep is handed the bytes, and the path only says
        // whose backup it is. Each backup is filled with its own number, so its content tells its
        // age.
        folder.keep(state, Bytes(10, n));
        folder.settle(state);
    }
    const std::vector<Backup> kept = folder.of(state);
    ASSERT_EQ(kept.size(), BackupsKeptOfEachState);
    EXPECT_EQ(ReadFileBytes(kept.front().path), Bytes(10, 11)) << "the newest first";
    // Numbers 0 to 11 were kept; with ten left, the newest is 11 and the oldest is 2.
    EXPECT_EQ(ReadFileBytes(kept.back().path), Bytes(10, 2)) << "the two oldest went";

    // Six states of 9 MiB each pass the bound in all: the oldest goes, whichever state it is of.
    const Bytes large(9u << 20, 0x5A);
    for (int n = 0; n < 6; ++n) {
        folder.keep(dir.file("large" + std::to_string(n) + ".st0"), large);
        folder.settle(dir.file("large" + std::to_string(n) + ".st0"));
    }
    EXPECT_TRUE(folder.of(dir.file("large0.st0")).empty());
    // The ten small backups hold only 100 bytes together, so losing them does not make room for 54
    // MiB; large0 has to go as well, which leaves 45 MiB.
    EXPECT_TRUE(folder.of(state).empty()) << "older than every large one";
    for (int n = 1; n < 6; ++n) {
        EXPECT_EQ(folder.of(dir.file("large" + std::to_string(n) + ".st0")).size(), 1u) << n;
    }
}

// A large state's backups make room for its newest from its own oldest before any other state's.
TEST(Backups, PassingTheBoundInAllTakeTheStatesOwnOldestFirst) {
    TempDir dir;
    const BackupFolder folder(dir.file("backups"));
    const std::string small[] = {dir.file("a.st0"), dir.file("b.st0")};
    // Six backups of 1000 bytes, all older than any large one. If age alone decided, they would be
    // the first to go.
    for (int n = 0; n < 3; ++n) {
        for (const std::string& state : small) {
            folder.keep(state, Bytes(1000, std::uint8_t(n)));
            folder.settle(state);
        }
    }
    const std::string large = dir.file("large.fc0");
    for (std::uint8_t n = 0; n < 4; ++n) {
        // Four of 16 MiB make 64 MiB, which passes the bound; dropping the first leaves 48 MiB
        // plus the small ones, which fits.
        folder.keep(large, Bytes(16u << 20, n));
        folder.settle(large);
    }
    const std::vector<Backup> kept = folder.of(large);
    ASSERT_EQ(kept.size(), 3u) << "the oldest of its four went";
    EXPECT_EQ(ReadFileBytes(kept.front().path).front(), 3);
    for (const std::string& state : small) {
        EXPECT_EQ(folder.of(state).size(), 3u) << state;
    }
}

// Two slots of one name in two folders are two states.
TEST(Backups, AreOfTheFullPathNotTheName) {
    TempDir dir;
    const BackupFolder folder(dir.file("backups"));
    std::filesystem::create_directories(dir.file("a"));
    std::filesystem::create_directories(dir.file("b"));
    // Only the folder differs between the two paths, so a lookup by file name alone would find
    // this backup for b as well.
    folder.keep(dir.file("a/slot.fc0"), Bytes{1});
    EXPECT_EQ(folder.of(dir.file("a/slot.fc0")).size(), 1u);
    EXPECT_TRUE(folder.of(dir.file("b/slot.fc0")).empty());
}

// In a child whose files may not grow past a few bytes, as on a full disk: what the save said.
std::optional<std::string> SaveWithFilesLimitedTo(rlim_t bytes, Opened& opened) {
    int report[2];
    if (::pipe(report) != 0) {
        return std::nullopt;
    }
    const std::optional<int> status = RunBounded(
        [&] {
            ::close(report[0]);
            // Writing past the limit raises SIGXFSZ, which by default kills the process. Ignored,
            // the write fails with an error that the save can report.
            std::signal(SIGXFSZ, SIG_IGN);
            // The limit applies to regular files, so the report still gets through the pipe. It is
            // set in the child alone, and the parent goes on writing freely.
            const rlimit limit{bytes, bytes};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            std::string what;
            try {
                Save(opened.state, Strength);
            } catch (const EBackupError& failure) {
                // Only a backup error leaves a text. A save that succeeds or fails in another way
                // leaves it empty, exits with 1 and becomes nullopt in the parent.
                what = failure.what();
            } catch (const std::exception&) {
            }
            (void)!::write(report[1], what.data(), what.size());
            return what.empty() ? 1 : 0;
        },
        std::chrono::seconds(30));
    ::close(report[1]);
    std::string said;
    char buffer[512];
    // Reading starts after the child has ended, so its message must fit in the pipe's buffer. The
    // loop ends at end of file, which comes only because the parent has closed its own writing
    // end.
    for (ssize_t got; (got = ::read(report[0], buffer, sizeof buffer)) > 0;) {
        said.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(report[0]);
    return status == 0 ? std::optional<std::string>(said) : std::nullopt;
}

TEST(BackupFailure, RefusesTheSaveWithNothingWritten) {
    {
        Opened opened(SaveStateKind::Fceux);
        // Done before the first save, while nothing yet stands at that path.
        WriteFileBytes(opened.dir.file("backups"), Bytes{}); // a file where the folder must be
        EXPECT_THROW(Save(opened.state, Strength), EBackupError);
        EXPECT_TRUE(SameBytes(ReadFileBytes(opened.path), opened.before));
    }
    {
        Opened opened(SaveStateKind::NESticle);
        // A missing report becomes an empty text, which fails both searches below.
        const std::string said = SaveWithFilesLimitedTo(16, opened).value_or("");
        EXPECT_NE(said.find("Cannot keep the state as it was before saving " + opened.path),
                  std::string::npos)
            << said;
        EXPECT_NE(said.find("nothing was written"), std::string::npos) << said;
        EXPECT_TRUE(SameBytes(ReadFileBytes(opened.path), opened.before));
        EXPECT_TRUE(opened.folder().of(opened.path).empty()) << "no part of a backup is left";
        // Counts the raw directory entries, so a leftover that of() would not list is caught too.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(opened.dir.file("backups")),
                                std::filesystem::directory_iterator{}),
                  0);
    }
}

class BackupRestored : public ::testing::TestWithParam<SaveStateKind> {};

TEST_P(BackupRestored, IsTheStateItWasAndTheStateBeforeItIsKept) {
    Opened opened(GetParam());
    Save(opened.state, Strength);
    const Bytes edited = ReadFileBytes(opened.path);
    // Opened anew, so the restore is the first write of this state and must keep a backup of the
    // edited bytes.
    OpenSaveState again = OpenSaveState::OpenFile(opened.path, GetParam());
    again.keepBackupsIn(opened.folder());
    again.restore(again.backups().front());
    EXPECT_TRUE(SameBytes(ReadFileBytes(opened.path), opened.before));
    // The state in memory must follow the restored file, so its shown text is compared with a
    // fresh reading of the original bytes.
    EXPECT_EQ(again.shown(2, Field::Str).text,
              OpenSaveState::OpenBytes("b", GetParam(), opened.before).shown(2, Field::Str).text);
    const std::vector<Backup> kept = opened.folder().of(opened.path);
    // The first save kept the original and the restore kept the edited state, which is the newer
    // and so comes first.
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_TRUE(SameBytes(ReadFileBytes(kept.front().path), edited));
}

INSTANTIATE_TEST_SUITE_P(Backups, BackupRestored,
                         ::testing::Values(SaveStateKind::NESticle, SaveStateKind::Fceux),
                         [](const auto& test) { return std::string(LayoutOf(test.param).name); });

// The journal a save in place keeps while it writes, as a killed save leaves it: the next open
// puts the spans back where the file is still that one and only they differ.
struct JournalCase {
    const char* name;
    // Gets the bytes as they were before the save and must leave in them what it puts on disk,
    // since the test compares the file with them when nothing is undone.
    std::function<void(const std::string& file, Bytes& bytes)> afterTheJournal;
    bool cutShort;    // the journal itself was not written whole
    const char* said; // none: nothing to say
    bool undone;      // the file holds again what it held before the save
};

void PrintTo(const JournalCase& c, std::ostream* out) {
    *out << c.name;
}

// Bytes 28 to 30, the only span the journal covers.
constexpr ByteSpan Money{28, 3};

const JournalCase JournalCases[] = {
    {"killed_half_way",
     [](const std::string& file, Bytes& bytes) {
         bytes[28] = 0xFF, bytes[29] = 0xFF; // two of its three bytes
         WriteFileBytes(file, bytes);
     },
     false, "was stopped half-way; the file was put back as it was before that save", true},
    {"killed_before_its_first_byte", [](const std::string&, Bytes&) {}, false, nullptr, true},
    {"written_by_another_program_since",
     [](const std::string& file, Bytes& bytes) {
         // Byte 28 lies inside the journalled span but byte 500 does not, and that one difference
         // outside is enough to leave the file alone.
         bytes[28] = 0xFF, bytes[500] ^= 0xFF;
         WriteFileBytes(file, bytes);
     },
     false, "another program has written the file since; it was left as it is", false},
    {"replaced_by_another_file_since",
     [](const std::string& file, Bytes& bytes) {
         bytes[28] = 0xFF;
         WriteFileBytes(file + ".new", bytes);
         // The content differs only inside the span, as after a killed save, but the rename puts a
         // different file at the path.
         std::filesystem::rename(file + ".new", file);
     },
     false, nullptr, false},
    {"journal_cut_short",
     [](const std::string& file, Bytes& bytes) {
         bytes[28] = 0xFF;
         WriteFileBytes(file, bytes);
     },
     true, nullptr, false},
};

class Journal : public ::testing::TestWithParam<JournalCase> {};

TEST_P(Journal, OfAKilledSaveIsUndoneByTheNextOpenOnlyWhereItIsSafe) {
    const JournalCase& c = GetParam();
    TempDir dir;
    const char* was = std::getenv("XDG_STATE_HOME");
    // Copied before setenv, which may invalidate the pointer that getenv returned. Afterwards the
    // pointer is only compared with null.
    const std::string stateHome = was != nullptr ? was : "";
    // Must come before OfTheEnvironment and OpenFile, so that both use the temporary folder and
    // not the user's own.
    ASSERT_EQ(::setenv("XDG_STATE_HOME", dir.file("state").c_str(), 1), 0);
    const std::string file = dir.file("party.st0");
    SampleParty(SaveStateKind::NESticle).writeTo(file);
    const Bytes before = ReadFileBytes(file);
    const BackupFolder folder = BackupFolder::OfTheEnvironment();
    // Begun and never ended, as when the process dies during the write. It records the file's
    // version and bytes, so it must precede any change to the file.
    folder.beginJournal(file, VersionOf(file), before, {&Money, 1});
    if (c.cutShort) {
        for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
            // Keeps only the first 100 bytes, so the journal can no longer be relied on to restore
            // anything.
            std::filesystem::resize_file(entry.path(), 100);
        }
    }
    Bytes now = before;
    c.afterTheJournal(file, now);
    const OpenSaveState opened = OpenSaveState::OpenFile(file, SaveStateKind::NESticle);
    if (c.said != nullptr) {
        ASSERT_TRUE(opened.undone().has_value());
        EXPECT_NE(opened.undone()->find(c.said), std::string::npos) << *opened.undone();
    } else {
        EXPECT_FALSE(opened.undone().has_value()) << *opened.undone();
    }
    // Where nothing is undone, the file must be exactly what the case left there, not partly
    // restored.
    EXPECT_TRUE(SameBytes(ReadFileBytes(file), c.undone ? before : now));
    // The journal goes in every case, even when it was cut short or the file was left as it is, so
    // a later open does not meet it again.
    EXPECT_TRUE(std::filesystem::is_empty(folder.path())) << "the journal went";
    if (was != nullptr) {
        ::setenv("XDG_STATE_HOME", stateHome.c_str(), 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Backups, Journal, ::testing::ValuesIn(JournalCases),
                         [](const auto& test) { return std::string(test.param.name); });

} // namespace
