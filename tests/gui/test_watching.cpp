// The window, left open beside an emulator that saves the same slot: it loads the file again when
// no page holds an edit, asks when one does, says when the file went, and takes no notice of its
// own saves.

#include "EditorFixture.h"
#include "fixtures/SampleParty.h"

#include <QSignalSpy>
#include <QTest>
#include <cstdio>
#include <gtest/gtest.h>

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

} // namespace
