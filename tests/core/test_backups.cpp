// The state as it was before the first write is kept, once for each state opened, whole, and
// within its bounds; a backup that cannot be kept stops the save before its first byte, and a
// backup put back is the state it was.

#include "fixtures/OtherProgram.h"
#include "fixtures/SameBytes.h"
#include "fixtures/SampleParty.h"
#include "layout/BackupNames.h"
#include "layout/Journal.h"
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

// The journal a save in place keeps while it writes, as a killed save or a power cut leaves it:
// the next open puts the old file back where every byte of the file shows one of the journal's
// two versions, and keeps, and names, any journal it cannot trust or that does not fit the file.
struct JournalCase {
    const char* name;
    // What happened after the journal was written: to the state's file (a copy of what it holds
    // in bytes) and to the journal's bytes; the file's path may change (a card mounted elsewhere).
    std::function<void(std::string& file, Bytes& bytes, Bytes& journal)> after;
    const char* said; // none: nothing to say
    bool undone;      // the file holds again what it held before the save
    bool kept;        // the journal stays (under another name) for the player
};

void PrintTo(const JournalCase& c, std::ostream* out) {
    *out << c.name;
}

constexpr std::size_t MoneyAt = 28, MoneyWidth = 3;

Bytes Edited(Bytes bytes) {
    std::fill_n(bytes.begin() + MoneyAt, MoneyWidth, 0xFF);
    bytes[300] ^= 0x5A;
    return bytes;
}

void PutLE(Bytes& to, std::uint64_t value) {
    for (int i = 0; i < 8; ++i) {
        to.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

void Seal(Bytes& journal) {
    PutLE(journal, Fnv1a(journal, 14695981039346656037ull, 1099511628211ull));
}

// A journal as the first editions wrote it: device, inode, the spans written, the old file.
Bytes FirstEditionJournal(const Bytes& before,
                          std::vector<std::pair<std::uint64_t, std::uint64_t>> spans) {
    const std::string magic = "VZJOURNAL1";
    Bytes journal(magic.begin(), magic.end());
    PutLE(journal, 1), PutLE(journal, 2), PutLE(journal, spans.size());
    for (const auto& [offset, count] : spans) {
        PutLE(journal, offset), PutLE(journal, count);
    }
    PutLE(journal, before.size());
    journal.insert(journal.end(), before.begin(), before.end());
    Seal(journal);
    return journal;
}

// The first of a journal's numbers after its magic and the name's length and bytes, resealed:
// the old file's length said otherwise.
void SayBeforeLengthIs(Bytes& journal, std::uint64_t length) {
    journal.resize(journal.size() - 8);
    const std::size_t nameLength = journal[10];
    const std::size_t at = 10 + 8 + nameLength;
    for (std::size_t i = 0; i < 8; ++i) {
        journal[at + i] = static_cast<std::uint8_t>(length >> (8 * i));
    }
    Seal(journal);
}

void Torn(Bytes& bytes) {
    bytes[MoneyAt] = 0xFF, bytes[MoneyAt + 1] = 0xFF; // two of Money's three bytes
}

const char* const PutBack =
    "was stopped half-way; the file was put back as it was before that save";
const char* const CannotBeUsed = "cannot be used (";
const char* const WrittenSince = "another program has written the file since; it was left as it is";

const JournalCase JournalCases[] = {
    {"killed_half_way", [](std::string&, Bytes& bytes, Bytes&) { Torn(bytes); }, PutBack, true,
     false},
    {"every_byte_written", [](std::string&, Bytes& bytes, Bytes&) { bytes = Edited(bytes); },
     PutBack, true, false},
    {"killed_before_its_first_byte", [](std::string&, Bytes&, Bytes&) {}, nullptr, true, false},
    {"on_a_card_mounted_again_elsewhere",
     [](std::string& file, Bytes& bytes, Bytes&) {
         Torn(bytes);
         const std::filesystem::path moved = std::filesystem::path(file).parent_path() / "card";
         std::filesystem::create_directories(moved);
         std::filesystem::remove(file);
         file = (moved / "party.st0").string();
     },
     PutBack, true, false},
    {"written_by_another_program_since",
     [](std::string&, Bytes& bytes, Bytes&) { Torn(bytes), bytes[500] ^= 0xFF; }, WrittenSince,
     false, true},
    {"replaced_by_a_shorter_file",
     [](std::string&, Bytes& bytes, Bytes&) { bytes.resize(bytes.size() - 1); }, WrittenSince,
     false, true},
    {"cut_short",
     [](std::string&, Bytes& bytes, Bytes& journal) { Torn(bytes), journal.resize(100); },
     CannotBeUsed, false, true},
    {"a_byte_damaged",
     [](std::string&, Bytes& bytes, Bytes& journal) { Torn(bytes), journal[4000] ^= 1; },
     "its checksum does not match", false, true},
    {"a_length_past_its_end",
     [](std::string&, Bytes& bytes, Bytes& journal) {
         Torn(bytes), SayBeforeLengthIs(journal, 1ull << 40);
     },
     "its lengths do not add up", false, true},
    {"not_a_journal",
     [](std::string&, Bytes& bytes, Bytes& journal) {
         Torn(bytes), journal.assign(journal.size(), 0x41);
     },
     "it does not begin as a journal", false, true},
    {"of_the_first_editions",
     [](std::string&, Bytes& bytes, Bytes& journal) {
         journal = FirstEditionJournal(bytes, {{MoneyAt, MoneyWidth}});
         Torn(bytes);
     },
     PutBack, true, false},
    {"of_the_first_editions_past_four_gigabytes",
     [](std::string&, Bytes& bytes, Bytes& journal) {
         journal = FirstEditionJournal(bytes, {{(1ull << 32) + MoneyAt, MoneyWidth}});
         Torn(bytes);
     },
     "its spans lie outside the file or over each other", false, true},
    {"of_the_first_editions_with_spans_over_each_other",
     [](std::string&, Bytes& bytes, Bytes& journal) {
         journal = FirstEditionJournal(bytes, {{MoneyAt, MoneyWidth}, {MoneyAt + 1, 1}});
         Torn(bytes);
     },
     "its spans lie outside the file or over each other", false, true},
};

class Journal : public ::testing::TestWithParam<JournalCase> {};

TEST_P(Journal, OfAStoppedSaveIsUndoneByTheNextOpenOnlyWhereItFitsTheFile) {
    const JournalCase& c = GetParam();
    TempDir dir;
    std::string file = dir.file("party.st0");
    SampleParty(SaveStateKind::NESticle).writeTo(file);
    const Bytes before = ReadFileBytes(file);
    const std::string journalName = JournalNameBeside(file);
    Bytes journal = JournalBytes(file, before, Edited(before));
    Bytes now = before;
    c.after(file, now, journal);
    // A first edition's journal lay in the backups folder, named after the state's full path.
    const bool firstEdition = journal.size() > 10 && journal[9] == '1';
    const BackupFolder backups(dir.file("backups"));
    const std::string journalFolder =
        firstEdition ? backups.path() : std::filesystem::path(file).parent_path().string();
    std::filesystem::create_directories(journalFolder);
    const std::string journalPath =
        firstEdition ? backups.path() + "/" + GroupOf(file) + "journal"
                     : std::filesystem::path(file).parent_path().string() + "/" + journalName;
    WriteFileBytes(journalPath, journal);
    WriteFileBytes(file, now);

    std::optional<std::string> said = PlayBackJournal(file, backups);
    if (c.said != nullptr) {
        ASSERT_TRUE(said.has_value());
        EXPECT_NE(said->find(c.said), std::string::npos) << *said;
    } else {
        EXPECT_FALSE(said.has_value()) << *said;
    }
    EXPECT_TRUE(SameBytes(ReadFileBytes(file), c.undone ? before : now));
    EXPECT_FALSE(std::filesystem::exists(journalPath)) << "the journal's place is free again";
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(journalFolder)) {
        if (entry.path().filename().string().find("journal") != std::string::npos) {
            left.push_back(entry.path().string());
        }
    }
    if (c.kept) {
        ASSERT_EQ(left.size(), 1u);
        EXPECT_NE(said->find(left.front()), std::string::npos) << "the words name it: " << *said;
        EXPECT_TRUE(SameBytes(ReadFileBytes(left.front()), journal)) << "kept as it was";
    } else {
        EXPECT_TRUE(left.empty()) << left.front();
    }
    EXPECT_FALSE(PlayBackJournal(file, backups).has_value()) << "said once";
}

INSTANTIATE_TEST_SUITE_P(Backups, Journal, ::testing::ValuesIn(JournalCases),
                         [](const auto& test) { return std::string(test.param.name); });

// A journal lies beside its state under a name the state's pattern matches: it is never read or
// written as a state.
TEST(JournalBounds, AJournalIsNeverOpenedAsAState) {
    TempDir dir;
    const std::string file = dir.file("party.st0");
    SampleParty(SaveStateKind::NESticle).writeTo(file);
    const Bytes before = ReadFileBytes(file);
    const std::string journal = dir.file(JournalNameBeside(file));
    WriteFileBytes(journal, JournalBytes(file, before, Edited(before)));
    for (const SaveStateKind kind : {SaveStateKind::NESticle, SaveStateKind::Rocknes}) {
        try {
            OpenSaveState::OpenFile(journal, kind);
            ADD_FAILURE() << "opened as a state";
        } catch (const EFormatError& refused) {
            EXPECT_NE(std::string(refused.what()).find("is the journal of a save of the editor"),
                      std::string::npos)
                << refused.what();
        }
    }
}

// A journal larger than any the editor writes is not read whole: it is kept and named.
TEST(JournalBounds, AJournalLargerThanAnyIsNotRead) {
    TempDir dir;
    const std::string file = dir.file("party.st0");
    SampleParty(SaveStateKind::NESticle).writeTo(file);
    const std::string journal = dir.file(JournalNameBeside(file));
    WriteFileBytes(journal, Bytes{'V', 'Z'});
    std::filesystem::resize_file(journal, 1ull << 40); // sparse: nothing of it is on the disk
    const std::optional<std::string> said = PlayBackJournal(file, std::nullopt);
    ASSERT_TRUE(said.has_value());
    EXPECT_NE(said->find("it is larger than any journal"), std::string::npos) << *said;
}

} // namespace
