// The window, left open beside an emulator that saves the same slot: it loads the file again when
// no page holds an edit, asks when one does (once, however often the file changes meanwhile),
// says when the file went or became what no state is, and takes no notice of its own saves.

#include "EditorFixture.h"
#include "fixtures/SampleParty.h"
#include "layout/FieldAccess.h"

#include <QSignalSpy>
#include <QTest>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace fixtures;

namespace {

// How long a change takes to be seen at most: the watcher's settling, twice, with room to spare.
constexpr int Patience = 5000;

// An emulator's save: a new file renamed over the state.
void SaveByRename(const std::string& path, const Bytes& bytes) {
    const std::string temporary = path + ".saving";
    WriteFileBytes(temporary, bytes);
    std::rename(temporary.c_str(), path.c_str());
}

// The messages and questions the window shows within the time, once one has come.
QVector<MessageBox::Shown> ShownWithin(int milliseconds) {
    QVector<MessageBox::Shown> shown;
    (void)QTest::qWaitFor(
        [&] {
            shown += TakeShown();
            return !shown.isEmpty();
        },
        milliseconds);
    return shown;
}

Bytes WithStrength(SaveStateKind kind, int strength) {
    return SampleParty(kind).set(2, Field::Str, static_cast<std::uint32_t>(strength)).bytes();
}

TEST(WindowWatching, ReloadsASaveOfTheEmulatorOnceAndKeepsThePageInFront) {
    LoadedState loaded(SampleParty(SaveStateKind::Fceux));
    Editor& editor = loaded.editor;
    QSignalSpy reloads(&editor.window(), &TfrmVelmora::reloadedAfterAnotherProgram);
    editor.window().tabCharacters->setCurrentIndex(2);
    QTest::qWait(400); // the first look
    // A burst of saves, as an emulator writes a state in steps: one reload, of the last.
    for (int strength = 60; strength <= 64; ++strength) {
        SaveByRename(loaded.path, WithStrength(SaveStateKind::Fceux, strength));
        QTest::qWait(40);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return reloads.count() > 0; }, Patience));
    QTest::qWait(800);
    EXPECT_EQ(reloads.count(), 1);
    EXPECT_EQ(editor.text(2, "txtStr"), "64");
    EXPECT_EQ(editor.window().tabCharacters->currentIndex(), 2);
    EXPECT_TRUE(TakeShown().isEmpty());
}

TEST(WindowWatching, AsksWhenAPageHoldsAnEditAndKeepsItWhenTold) {
    LoadedState loaded(SampleParty(SaveStateKind::NESticle));
    Editor& editor = loaded.editor;
    QSignalSpy reloads(&editor.window(), &TfrmVelmora::reloadedAfterAnotherProgram);
    QTest::qWait(400);
    editor.edit(1, "txtInt")->setText("44");
    MessageBox::setNextAnswer(QMessageBox::Ignore);
    const Bytes emulators = WithStrength(SaveStateKind::NESticle, 77);
    SaveByRename(loaded.path, emulators);
    const QVector<MessageBox::Shown> shown = ShownWithin(Patience);
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_TRUE(shown[0].text.contains(QStringLiteral("was changed by another program")))
        << shown[0].text.toStdString();
    QTest::qWait(800);
    EXPECT_TRUE(TakeShown().isEmpty()) << "asked once for one save";
    EXPECT_EQ(editor.text(1, "txtInt"), "44") << "the edit is kept";
    EXPECT_EQ(reloads.count(), 0);
    EXPECT_EQ(ReadFileBytes(loaded.path), emulators) << "nothing written";

    MessageBox::setNextAnswer(QMessageBox::Discard);
    SaveByRename(loaded.path, WithStrength(SaveStateKind::NESticle, 78));
    ASSERT_TRUE(QTest::qWaitFor([&] { return reloads.count() > 0; }, Patience));
    EXPECT_EQ(editor.text(2, "txtStr"), "78");
    TakeShown();
}

TEST(WindowWatching, TakesNoNoticeOfItsOwnSaveAndSaysWhenTheFileGoes) {
    LoadedState loaded(SampleParty(SaveStateKind::Mednafen));
    Editor& editor = loaded.editor;
    QSignalSpy reloads(&editor.window(), &TfrmVelmora::reloadedAfterAnotherProgram);
    QTest::qWait(400);
    editor.edit(2, "txtStr")->setText("99");
    loaded.save();
    QTest::qWait(1000);
    EXPECT_EQ(reloads.count(), 0);
    EXPECT_TRUE(TakeShown().isEmpty());

    std::remove(loaded.path.c_str());
    const QVector<MessageBox::Shown> shown = ShownWithin(Patience);
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_TRUE(shown[0].text.endsWith(QStringLiteral(
        "was removed by another program; it can be saved again after the next Load")));
}

// What the state's name can come to lead to, other than a save state.
struct NotAState {
    const char* name;
    std::function<void(const std::string& path)> make;
    std::string why; // as the message gives it
    bool pipe = false;
};

void PrintTo(const NotAState& c, std::ostream* out) {
    *out << c.name;
}

// A sparse file, so that the test writes next to nothing.
void MakeLargerThanAnyState(const std::string& path) {
    WriteFileBytes(path, {});
    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(LargestStateFile + 1)), 0);
}

const NotAState NotStates[] = {
    {"fifo", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
     "it is not a regular file", true},
    {"link_to_dev_zero",
     [](const std::string& p) { ASSERT_EQ(::symlink("/dev/zero", p.c_str()), 0); },
     "it is not a regular file"},
    {"folder", [](const std::string& p) { ASSERT_EQ(::mkdir(p.c_str(), 0700), 0); },
     "it is a folder"},
    {"too_large", MakeLargerThanAnyState,
     "is larger than any save state (" + std::to_string(LargestStateFile + 1) + " bytes)"},
};

// A reader left waiting on the pipe would hold the window for good: once the test should long be
// over, a writer comes and goes again and again, so that the test fails instead of hanging.
class PipeWatchdog {
public:
    explicit PipeWatchdog(std::string path)
        : thread_([this, path = std::move(path)](const std::stop_token& stop) {
              for (int waited = 0; !stop.stop_requested(); waited += 20) {
                  std::this_thread::sleep_for(std::chrono::milliseconds(20));
                  if (waited < 2 * Patience) {
                      continue;
                  }
                  const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK); // ENXIO: no reader
                  if (fd >= 0) {
                      foundAReader_ = true;
                      ::close(fd);
                  }
              }
          }) {}
    bool foundAReader() const { return foundAReader_; }

private:
    std::atomic<bool> foundAReader_ = false;
    std::jthread thread_;
};

class WindowWatchingNotAState : public ::testing::TestWithParam<NotAState> {};

TEST_P(WindowWatchingNotAState, SaysSoOnceAndKeepsThePagesWithoutWaitingOnIt) {
    LoadedState loaded(SampleParty(SaveStateKind::Fceux));
    Editor& editor = loaded.editor;
    QSignalSpy reloads(&editor.window(), &TfrmVelmora::reloadedAfterAnotherProgram);
    QTest::qWait(400);
    const QStringList pages = editor.pageSnapshot();
    ASSERT_EQ(std::remove(loaded.path.c_str()), 0);
    GetParam().make(loaded.path);
    std::optional<PipeWatchdog> watchdog;
    if (GetParam().pipe) {
        watchdog.emplace(loaded.path);
    }
    QVector<MessageBox::Shown> shown = ShownWithin(Patience);
    WriteFileBytes(loaded.dir.file("beside"), {1}); // its folder changes: another look
    QTest::qWait(1000);
    shown += TakeShown();
    if (watchdog) {
        EXPECT_FALSE(watchdog->foundAReader()) << "the window was left reading the pipe";
    }
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].icon, QMessageBox::NoIcon);
    const std::string said = shown[0].text.toStdString();
    EXPECT_NE(said.find(loaded.path), std::string::npos) << said;
    EXPECT_NE(said.find(GetParam().why), std::string::npos) << said;
    EXPECT_TRUE(said.ends_with("; it can be saved again after the next Load")) << said;
    EXPECT_EQ(editor.pageSnapshot(), pages);
    EXPECT_EQ(reloads.count(), 0);
}

INSTANTIATE_TEST_SUITE_P(WindowWatching, WindowWatchingNotAState, ::testing::ValuesIn(NotStates),
                         [](const auto& test) { return std::string(test.param.name); });

// Runs for each question while it is open, for as long as the test lives.
class WhileAsked {
public:
    explicit WhileAsked(MessageBox::WhileAsked hook) { MessageBox::setWhileAsked(std::move(hook)); }
    WhileAsked(const WhileAsked&) = delete;
    WhileAsked& operator=(const WhileAsked&) = delete;
    ~WhileAsked() { MessageBox::setWhileAsked({}); }
};

struct AnswerCase {
    const char* name;
    QMessageBox::StandardButton answer;
    bool reloads;
};

void PrintTo(const AnswerCase& c, std::ostream* out) {
    *out << c.name;
}

const AnswerCase Answers[] = {
    {"ignore", QMessageBox::Ignore, false},
    {"discard", QMessageBox::Discard, true},
};

class WindowWatchingWhileAsked : public ::testing::TestWithParam<AnswerCase> {};

// The emulator saves again while the question is open, and the settling time passes in the
// question's own event loop: that save is covered by the answer, not asked about a second time.
TEST_P(WindowWatchingWhileAsked, AsksOnceAndTheAnswerCoversTheNewestSave) {
    LoadedState loaded(SampleParty(SaveStateKind::NESticle));
    Editor& editor = loaded.editor;
    QSignalSpy reloads(&editor.window(), &TfrmVelmora::reloadedAfterAnotherProgram);
    QTest::qWait(400);
    editor.edit(1, "txtInt")->setText("44");
    const Bytes newest = WithStrength(SaveStateKind::NESticle, 78);
    int asked = 0;
    const WhileAsked meanwhile([&](const MessageBox::Shown&) {
        if (++asked == 1) {
            SaveByRename(loaded.path, newest);
            QTest::qWait(1000);
        }
    });
    MessageBox::setNextAnswer(GetParam().answer);
    SaveByRename(loaded.path, WithStrength(SaveStateKind::NESticle, 77));
    ASSERT_TRUE(QTest::qWaitFor([&] { return asked > 0; }, Patience));
    QTest::qWait(1000);
    EXPECT_EQ(asked, 1);
    const QVector<MessageBox::Shown> shown = TakeShown();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].text.contains(QStringLiteral("was changed by another program")));
    EXPECT_TRUE(SameBytes(ReadFileBytes(loaded.path), newest)) << "nothing written";
    if (GetParam().reloads) {
        EXPECT_EQ(reloads.count(), 1);
        EXPECT_EQ(editor.text(2, "txtStr"), "78") << "the newest save is loaded";
        EXPECT_NE(editor.text(1, "txtInt"), "44");
    } else {
        EXPECT_EQ(reloads.count(), 0);
        EXPECT_EQ(editor.text(1, "txtInt"), "44") << "the edit is kept";
    }
}

INSTANTIATE_TEST_SUITE_P(WindowWatching, WindowWatchingWhileAsked, ::testing::ValuesIn(Answers),
                         [](const auto& test) { return std::string(test.param.name); });

// An emulator that saves more often than the file can settle: the window loads it all the same
// while the saves go on, and the last once they stop.
TEST(WindowWatching, ReloadsWhileTheEmulatorKeepsSaving) {
    LoadedState loaded(SampleParty(SaveStateKind::Fceux));
    Editor& editor = loaded.editor;
    QSignalSpy reloads(&editor.window(), &TfrmVelmora::reloadedAfterAnotherProgram);
    QTest::qWait(400);
    constexpr int Saves = 40;
    for (int save = 0; save < Saves; ++save) {
        SaveByRename(loaded.path, WithStrength(SaveStateKind::Fceux, 20 + save));
        QTest::qWait(100);
    }
    EXPECT_GT(reloads.count(), 0) << "no reload while the emulator was saving";
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return editor.text(2, "txtStr") == QString::number(20 + Saves - 1); }, Patience));
    EXPECT_TRUE(TakeShown().isEmpty());
}

} // namespace
