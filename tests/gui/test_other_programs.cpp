// The save state stays whole while loads fail and other programs work on the same file.

#include "EditorFixture.h"
#include "fixtures/OtherProgram.h"

#include <QFile>
#include <QTest>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <ostream>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace fixtures;

namespace {

SaveStateImage Party(SaveStateKind kind, const char* firstName) {
    SaveStateImage image(kind);
    for (int n = 1; n <= 4; ++n) {
        image.setName(n, n == 1 ? firstName : "Ab" + std::to_string(n))
            .set(n, Field::Job, static_cast<std::uint32_t>(n))
            .set(n, Field::Str, static_cast<std::uint32_t>(10 + n))
            .set(n, Field::Row, 2);
    }
    return image.setParty(Field::Money, 1234);
}

// --- a failed load leaves the last good file current ------------------------------------------

struct FailedLoadCase {
    const char* name;
    // Makes the file the second load is given, from the bytes of a whole save state.
    std::function<std::string(const TempDir& dir, const SaveStateImage& whole)> make;
    bool heldByEmulator;
    const char* message;
};

void PrintTo(const FailedLoadCase& c, std::ostream* out) {
    *out << c.name;
}

const FailedLoadCase FailedLoads[] = {
    {"held_by_the_emulator",
     [](const TempDir& dir, const SaveStateImage& whole) {
         return whole.writeTo(dir.file("b.rs0"));
     },
     true, ": another program holds it; close it there or try again"},
    {"shorter_than_its_blocks",
     [](const TempDir& dir, const SaveStateImage& whole) {
         Bytes bytes = whole.bytes();
         bytes.resize(static_cast<std::size_t>(FieldOffset(SaveStateKind::Rocknes, Field::Row, 3)));
         WriteFileBytes(dir.file("b.rs0"), bytes);
         return dir.file("b.rs0");
     },
     false, "the file is shorter"},
    {"missing", [](const TempDir& dir, const SaveStateImage&) { return dir.file("b.rs0"); }, false,
     ": no such file"},
    {"a_folder",
     [](const TempDir& dir, const SaveStateImage&) {
         std::filesystem::create_directory(dir.file("b.rs0"));
         return dir.file("b.rs0");
     },
     false, ": it is a folder"},
    {"a_fifo",
     [](const TempDir& dir, const SaveStateImage&) {
         ::mkfifo(dir.file("b.rs0").c_str(), 0600);
         return dir.file("b.rs0");
     },
     false, ": it is not a regular file"},
};

class FailedLoad : public ::testing::TestWithParam<FailedLoadCase> {};

} // namespace

// File A is loaded and edited; the player lets the edits go for B, whose load fails. The edits
// stay on the pages, and Save and the quick actions still write A, as A's kind, and never B; the
// next Load dialog offers A again.
TEST_P(FailedLoad, SaveAndTheQuickActionsStillWriteTheLastFileLoaded) {
    LoadedState a(Party(SaveStateKind::NESticle, "Orrin"), "a");
    const SaveStateImage bImage = Party(SaveStateKind::Rocknes, "Kael");
    const std::string b = GetParam().make(a.dir, bImage);
    const std::optional<Bytes> bBefore =
        std::filesystem::is_regular_file(b) ? std::optional(ReadFileBytes(b)) : std::nullopt;
    a.editor.edit(1, "txtStr")->setText("77");
    const QStringList pages = a.editor.pageSnapshot();
    {
        std::optional<HeldLock> emulator;
        if (GetParam().heldByEmulator) {
            emulator.emplace(b, LockKind::Flock);
        }
        MessageBox::setNextAnswer(QMessageBox::Discard);
        a.editor.load(QString::fromStdString(b), 3);
    }
    auto failure = TakeShown();
    ASSERT_EQ(failure.size(), 2);
    EXPECT_EQ(failure.takeFirst().buttons,
              QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
    EXPECT_TRUE(failure[0].text.contains(GetParam().message)) << failure[0].text.toStdString();
    EXPECT_EQ(a.editor.pageSnapshot(), pages);

    a.save();
    a.editor.click(a.editor.window().cmdMaxMoney);
    const auto shown = TakeShown();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].text, "Money has been maxed");
    SaveStateImage expected = a.image;
    expected.set(1, Field::Str, 77).setParty(Field::Money, 9999999);
    EXPECT_TRUE(SameBytes(expected.bytes(), a.file()));
    if (bBefore) {
        EXPECT_TRUE(SameBytes(*bBefore, ReadFileBytes(b))) << "the file that failed to load";
    }

    const Editor::Preselection next = a.editor.cancelLoad();
    EXPECT_EQ(next.file, QString::fromStdString(a.path));
    EXPECT_EQ(next.filter, "NESticle Save State (*.st*)");
}

INSTANTIATE_TEST_SUITE_P(OtherPrograms, FailedLoad, ::testing::ValuesIn(FailedLoads),
                         [](const auto& test) { return std::string(test.param.name); });

// --- Save proves it can read and write before it writes ---------------------------------------

// A file that may be written but not read: every write of Save would land and only the reload
// fail. Save and the quick actions refuse it before their first byte. Root reads any file, so
// the clicks run as an unprivileged user where the tests run as root.
TEST(OtherPrograms, AFileThatCannotBeReadBackIsNotWrittenBySaveOrAQuickAction) {
    LoadedState loaded(Party(SaveStateKind::NESten, "Orrin"));
    std::filesystem::permissions(loaded.dir.path(), std::filesystem::perms::all);
    std::filesystem::permissions(loaded.path, std::filesystem::perms::owner_write |
                                                  std::filesystem::perms::group_write |
                                                  std::filesystem::perms::others_write);
    loaded.editor.edit(2, "txtStr")->setText("99");
    const QString refusal =
        QString::fromStdString("Cannot open file " + loaded.path + ": permission denied");
    EXPECT_TRUE(AsUnprivilegedUser([&] {
        loaded.save();
        loaded.editor.click(loaded.editor.window().cmdMaxCapacity);
        const auto shown = TakeShown();
        return shown.size() == 2 && shown[0].text == refusal && shown[1].text == refusal;
    }));
    EXPECT_TRUE(SameBytes(loaded.image.bytes(), loaded.file()));
}

// --- other programs locking and writing the file ----------------------------------------------

// An emulator that locks the file for a moment while the editor saves: the save waits for it
// and lands whole.
TEST(OtherPrograms, ALockHeldForAMomentDuringASaveIsWaitedFor) {
    for (const LockKind kind : {LockKind::Flock, LockKind::PosixWrite}) {
        SCOPED_TRACE(NameOf(kind));
        LoadedState loaded(Party(SaveStateKind::Rocknes, "Orrin"));
        loaded.editor.edit(3, "txtVit")->setText("42");
        {
            const HeldLock emulator(loaded.path, kind, std::chrono::milliseconds(300));
            loaded.save();
        }
        EXPECT_TRUE(TakeShown().isEmpty());
        SaveStateImage expected = loaded.image;
        expected.set(3, Field::Vit, 42);
        EXPECT_TRUE(SameBytes(expected.bytes(), loaded.file()));
    }
}

// A program saves two versions of the file, one after the other, while the editor loads it again
// and again: the pages show one version or the other, never a mix of the two. The program saves
// as most do, a whole new file renamed over the old one; an in-place writer that stamps the file
// before its data lands can still slip a version between the two looks (see the README).
TEST(OtherPrograms, ALoadShowsOneVersionOfAFileAnotherProgramKeepsWriting) {
    TempDir dir;
    const SaveStateImage first = Party(SaveStateKind::NESticle, "Orrin");
    SaveStateImage second = Party(SaveStateKind::NESticle, "Kael");
    for (int n = 1; n <= 4; ++n) {
        second.set(n, Field::Str, 200 + static_cast<std::uint32_t>(n))
            .set(n, Field::MaxHP, 3000)
            .set(n, Field::Lv8MaxMP, 9);
    }
    Editor editor;
    editor.load(first.writeTo(dir.file("first.st0")), SaveStateKind::NESticle);
    const QStringList firstPages = editor.pageSnapshot();
    editor.load(second.writeTo(dir.file("second.st0")), SaveStateKind::NESticle);
    const QStringList secondPages = editor.pageSnapshot();

    const std::string path = first.writeTo(dir.file("busy.st0"));
    const std::string next = dir.file("busy.st0.new");
    const ChildProcess writer([&path, &next, &first, &second](const std::function<void()>& ready) {
        ready();
        for (int round = 0;; ++round) {
            const Bytes& bytes = round % 2 == 0 ? second.bytes() : first.bytes();
            const int fd = ::open(next.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            (void)!::write(fd, bytes.data(), bytes.size());
            ::close(fd);
            ::rename(next.c_str(), path.c_str());
            std::this_thread::sleep_for(std::chrono::milliseconds(7));
        }
    });
    int mixed = 0;
    for (int i = 0; i < 150; ++i) {
        editor.load(path, SaveStateKind::NESticle);
        const auto shown = TakeShown();
        const QStringList pages = editor.pageSnapshot();
        if (shown.isEmpty() && pages != firstPages && pages != secondPages) {
            ++mixed;
        }
        for (const MessageBox::Shown& message : shown) {
            EXPECT_TRUE(message.text.endsWith("kept changing while it was being loaded"))
                << message.text.toStdString();
        }
    }
    EXPECT_EQ(mixed, 0);
}

// A program that takes no lock changes what Save is writing before Save reads it back: the user is
// told, instead of the reload quietly showing another party than the one saved.
//
// As soon as the file changes, the other program puts the old name back. Where the machine is so
// busy that the program only wakes once the save is over, the save could not tell (the watching
// finds the change then); such a round is repeated.
TEST(OtherPrograms, AValueChangedWhileSavingIsReported) {
    int conclusive = 0;
    for (int round = 0; round < 10 && conclusive == 0; ++round) {
        LoadedState loaded(Party(SaveStateKind::NESticle, "Orrin"));
        const auto nameAt =
            static_cast<off_t>(FieldOffset(SaveStateKind::NESticle, Field::Name, 1));
        const Bytes oldName(loaded.image.bytes().begin() + nameAt,
                            loaded.image.bytes().begin() + nameAt + 6);
        const std::string& path = loaded.path;
        ChildProcess other([&](const std::function<void()>& ready) {
            const int watch = ::inotify_init();
            ::inotify_add_watch(watch, path.c_str(), IN_MODIFY);
            const int fd = ::open(path.c_str(), O_RDWR);
            ready();
            char event[sizeof(inotify_event) + 256];
            (void)!::read(watch, event, sizeof event);
            (void)!::pwrite(fd, oldName.data(), oldName.size(), nameAt);
            ::_exit(0);
        });
        TFlatEdit* name = loaded.editor.edit(1, "txtName");
        name->setText("Luneth");
        name->setModified(true);
        loaded.save();
        ASSERT_EQ(other.waitForExit(std::chrono::seconds(5)), 0);
        const auto shown = TakeShown();
        if (shown.empty()) {
            continue;
        }
        ++conclusive;
        ASSERT_EQ(shown.size(), 1);
        EXPECT_EQ(shown[0].text, QString::fromStdString(
                                     "The file " + path +
                                     " was changed by another program while it was being saved; "
                                     "check it and save again"));
        EXPECT_NE(loaded.editor.text(1, "txtName"), "Luneth");
        Editor fresh;
        fresh.load(path, SaveStateKind::NESticle);
        EXPECT_EQ(loaded.editor.pageSnapshot(), fresh.pageSnapshot()) << "what the file holds";
    }
    EXPECT_EQ(conclusive, 1) << "the other program never changed the file during a save";
}

// --- file names as the system spells them -----------------------------------------------------

// Qt shows a name that is not UTF-8 with U+FFFD in place of the stray byte. The file the user
// picked is the one loaded and saved; where another file's name reads the same, the choice is
// refused rather than taken for the other file.
TEST(OtherPrograms, ANameThatIsNotUtf8IsTheFileTheUserChose) {
    TempDir dir;
    const std::string latin1 = dir.file("sauv\xe9.ss0");
    const SaveStateImage chosen = Party(SaveStateKind::NESten, "Orrin");
    chosen.writeTo(latin1);
    const QString shownName = QFile::decodeName(QByteArray::fromStdString(latin1));
    Editor editor;
    editor.load(shownName, 1);
    EXPECT_TRUE(TakeShown().isEmpty());
    EXPECT_EQ(editor.text(1, "txtName"), "Orrin ");
    editor.edit(1, "txtStr")->setText("55");
    editor.click(editor.window().cmdSave);
    EXPECT_TRUE(TakeShown().isEmpty());
    SaveStateImage expected = chosen;
    expected.set(1, Field::Str, 55);
    EXPECT_TRUE(SameBytes(expected.bytes(), ReadFileBytes(latin1)));

    // The name Qt's text would be written as: the same on the screen, another file on the disk.
    const std::string lookalike = QFile::encodeName(shownName).toStdString();
    const SaveStateImage other = Party(SaveStateKind::NESten, "Kael");
    other.writeTo(lookalike);
    const QStringList pages = editor.pageSnapshot();
    editor.load(shownName, 1);
    const auto shown = TakeShown();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].text.contains("several files of its folder"))
        << shown[0].text.toStdString();
    EXPECT_EQ(editor.pageSnapshot(), pages);
    editor.click(editor.window().cmdSave);
    EXPECT_TRUE(SameBytes(expected.bytes(), ReadFileBytes(latin1)));
    EXPECT_TRUE(SameBytes(other.bytes(), ReadFileBytes(lookalike)));
}
