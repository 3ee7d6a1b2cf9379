// The window keeps the state as it was before its first write, puts an earlier version back from
// its system menu, and answers the keys of a desktop program.

#include "EditorFixture.h"
#include "fixtures/SampleParty.h"
#include "layout/Backups.h"
#include "layout/Journal.h"
#include "ui/toolkit/ChoiceDialog.h"
#include "ui/toolkit/GradientCaption.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>

using namespace fixtures;

namespace {

// XDG_STATE_HOME in a folder of the test's own while it lives, as the player sets it.
class StateHome {
public:
    // The old value is copied into a string before setenv, because the pointer from getenv need
    // not outlive a change of the environment.
    StateHome() {
        if (const char* set = std::getenv("XDG_STATE_HOME")) {
            before_ = set;
        }
        ::setenv("XDG_STATE_HOME", dir_.file("state").c_str(), 1);
    }
    // A copy would put the variable back a second time, at the end of its own life.
    StateHome(const StateHome&) = delete;
    StateHome& operator=(const StateHome&) = delete;
    // A variable that was not set is removed again rather than left empty, so later tests find the
    // environment as it was.
    ~StateHome() {
        if (before_) {
            ::setenv("XDG_STATE_HOME", before_->c_str(), 1);
        } else {
            ::unsetenv("XDG_STATE_HOME");
        }
    }

private:
    // Outlives the destructor's body, so the variable has stopped naming this folder by the time
    // the folder object goes.
    TempDir dir_;
    // Empty when the variable was not set, which is different from set to an empty text.
    std::optional<std::string> before_;
};

// A loaded state whose backups go to a folder of the test's own.
struct LoadedWithBackups {
    // Has to stand before loaded: members are built in this order and destroyed in reverse, so the
    // editor lives wholly inside the time the variable points at the test's folder.
    StateHome home;
    LoadedState loaded;

    explicit LoadedWithBackups(SaveStateKind kind) : loaded(SampleParty(kind)) {}
    LoadedWithBackups(const LoadedWithBackups&) = delete;
    LoadedWithBackups& operator=(const LoadedWithBackups&) = delete;
    // The tests' responders hold references to their local variables; clearing the responder keeps
    // a later test from calling one whose variables are gone.
    ~LoadedWithBackups() { ChoiceDialog::setResponder({}); }
    // Looks the folder up anew at each call, through the variable that home has set.
    std::vector<Backup> backups() const { return BackupFolder::OfTheEnvironment().of(loaded.path); }
};

// One way of writing from the window; keeps tells whether a backup must exist afterwards.
struct WindowWrite {
    const char* name;
    std::function<void(Editor&)> write;
    bool keeps;
};

// GoogleTest finds this by the type's namespace and prints the case's name in a failure, instead
// of the bytes of the struct.
void PrintTo(const WindowWrite& c, std::ostream* out) {
    *out << c.name;
}

// Cases that write expect exactly one backup, however many saves they make; those that leave the
// file alone expect none.
const WindowWrite WindowWrites[] = {
    {"save",
     [](Editor& e) {
         e.edit(2, "txtStr")->setText("99");
         e.click(e.window().cmdSave);
     },
     true},
    {"max_money", [](Editor& e) { e.click(e.window().cmdMaxMoney); }, true},
    {"restore_status_3",
     [](Editor& e) {
         // Tabs count from 0 and pages from 1, so index 2 brings up page 3. Its button must be
         // visible, as click fails the test for a hidden one.
         e.window().tabCharacters->setCurrentIndex(2);
         e.click(qobject_cast<QAbstractButton*>(e.control(3, "cmdRestoreStatus")));
     },
     true},
    {"two_saves",
     [](Editor& e) {
         // The second save must add no backup: the one kept has to hold the bytes from before 99,
         // not those between the two saves.
         e.edit(2, "txtStr")->setText("99");
         e.click(e.window().cmdSave);
         e.edit(2, "txtStr")->setText("98");
         e.click(e.window().cmdSave);
     },
     true},
    {"refused_save",
     [](Editor& e) {
         // A level of 0 is refused, so nothing is written and there is nothing to keep.
         e.edit(1, "txtLevel")->setText("0");
         e.click(e.window().cmdSave);
     },
     false},
    {"save_of_nothing_changed", [](Editor& e) { e.click(e.window().cmdSave); }, false},
};

class WindowFirstWrite : public ::testing::TestWithParam<WindowWrite> {};

TEST_P(WindowFirstWrite, KeepsOneBackupOfTheOldBytesOrNone) {
    LoadedWithBackups state(SaveStateKind::NESticle);
    // Gives character 3 a status, so that the restore_status_3 case has something to change. The
    // fixture has already loaded the file without it, hence the second load.
    state.loaded.image.set(3, Field::Status, 9).writeTo(state.loaded.path);
    state.loaded.editor.load(state.loaded.path, SaveStateKind::NESticle);
    const Bytes before = state.loaded.file();
    // Empties the list of messages left by loading; the call after the write drops what the write
    // itself showed, as the refused save may.
    TakeShown();
    GetParam().write(state.loaded.editor);
    TakeShown();
    const std::vector<Backup> kept = state.backups();
    if (!GetParam().keeps) {
        EXPECT_TRUE(kept.empty());
        return;
    }
    // An ASSERT, because the next line reads kept[0].
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_TRUE(SameBytes(ReadFileBytes(kept[0].path), before));
}

// The names become part of the test names, so each must be unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Backups, WindowFirstWrite, ::testing::ValuesIn(WindowWrites),
                         [](const auto& test) { return std::string(test.param.name); });

// Keys reach a window's shortcuts only while it is the active one.
bool Activated(QWidget& window) {
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    // The wait runs the event loop until the window is active or time runs out; the second test
    // makes sure that no other window of the program holds the activation.
    return QTest::qWaitForWindowActive(&window) && QApplication::activeWindow() == &window;
}

// Finds the action by its object name and gives null when there is none, which the first restore
// test checks before the others rely on it.
QAction* RestoreAction(TfrmVelmora& window) {
    return window.findChild<QAction*>(QStringLiteral("actRestoreEarlierVersion"));
}

// Saves once, then restores through Ctrl+R, and follows the result in three places: the file, the
// page and the folder of backups.
TEST(WindowRestore, PutsTheChosenVersionBackAndShowsIt) {
    LoadedWithBackups state(SaveStateKind::Fceux);
    Editor& editor = state.loaded.editor;
    const Bytes original = state.loaded.file();
    editor.edit(2, "txtStr")->setText("99");
    editor.click(editor.window().cmdSave);
    ASSERT_TRUE(TakeShown().isEmpty());

    QAction* restore = RestoreAction(editor.window());
    ASSERT_NE(restore, nullptr);
    EXPECT_TRUE(editor.window().RxGradientCaption1->systemMenu()->actions().contains(restore));
    QStringList offered;
    // Stands in for the player at the dialog: it records the list offered and picks the first
    // entry.
    ChoiceDialog::setResponder([&](const QString&, const QStringList& entries) {
        offered = entries;
        return std::optional<int>(0);
    });
    ASSERT_TRUE(Activated(editor.window()));
    QTest::keyClick(&editor.window(), Qt::Key_R, Qt::ControlModifier);
    ASSERT_TRUE(TakeShown().isEmpty());
    ASSERT_EQ(offered.size(), 1);
    // An entry names a field the save changed with the value that version holds: the 11 from
    // before the save, not the 99 that replaced it.
    EXPECT_TRUE(offered[0].endsWith(QStringLiteral(" UTC: Character 2, Strength: 11")))
        << offered[0].toStdString();
    EXPECT_TRUE(SameBytes(state.loaded.file(), original));
    EXPECT_EQ(editor.text(2, "txtStr"), "11");
    // One backup from the save and one from the restore, so a restore can itself be taken back.
    EXPECT_EQ(state.backups().size(), 2u) << "the state before the restore is kept too";
}

TEST(WindowRestore, SaysWhenNoVersionIsKeptAndCancelChangesNothing) {
    LoadedWithBackups state(SaveStateKind::NESticle);
    Editor& editor = state.loaded.editor;
    // Triggered directly, so the window need not be active as it must be for the key.
    RestoreAction(editor.window())->trigger();
    const auto shown = TakeShown();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].text.startsWith(QStringLiteral("No earlier version of ")));

    editor.edit(2, "txtStr")->setText("99");
    editor.click(editor.window().cmdSave);
    // Taken after the save: cancelling must leave the 99 in the file, not go back to the state
    // first loaded.
    const Bytes saved = state.loaded.file();
    // No value stands for a cancelled dialog.
    ChoiceDialog::setResponder([](const QString&, const QStringList&) { return std::nullopt; });
    RestoreAction(editor.window())->trigger();
    EXPECT_TRUE(SameBytes(state.loaded.file(), saved));
}

// A backup overwritten with what is no state: the list says so with the reason, still offers the
// others, and choosing it is refused with the file as it was.
TEST(WindowRestore, ListsADamagedVersionAsSuchAndPutsNothingBack) {
    LoadedWithBackups state(SaveStateKind::Fceux);
    Editor& editor = state.loaded.editor;
    editor.edit(2, "txtStr")->setText("99");
    editor.click(editor.window().cmdSave);
    editor.load(state.loaded.path, SaveStateKind::Fceux); // the next save keeps a backup again
    editor.edit(2, "txtStr")->setText("98");
    editor.click(editor.window().cmdSave);
    ASSERT_TRUE(TakeShown().isEmpty());
    const std::vector<Backup> kept = state.backups();
    ASSERT_EQ(kept.size(), 2u);
    const Backup& damaged = kept[1]; // the oldest: the state as first loaded
    // Adds the owner's right to write first, so that the overwriting does not depend on the
    // permissions the backup was stored with.
    std::filesystem::permissions(damaged.path, std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);
    WriteFileBytes(damaged.path, Bytes(64, 0xA5));
    // The file as the second save left it, with 98; the refused restore is measured against this.
    const Bytes now = state.loaded.file();

    QStringList offered;
    ChoiceDialog::setResponder([&](const QString&, const QStringList& entries) {
        offered = entries;
        // Index 1 is the damaged version, since the list runs from the newest to the oldest as
        // kept does.
        return std::optional<int>(1);
    });
    RestoreAction(editor.window())->trigger();
    ASSERT_EQ(offered.size(), 2);
    // The newer backup was made by the second save, so it holds what the first one wrote, 99.
    EXPECT_EQ(offered[0].toStdString(), kept[0].time + " UTC: Character 2, Strength: 99");
    const std::string listed = offered[1].toStdString();
    const std::string opening = damaged.time + " UTC: damaged: ";
    ASSERT_TRUE(listed.starts_with(opening)) << listed;
    // Strictly longer than the opening, so some reason has to follow the colon.
    EXPECT_GT(listed.size(), opening.size()) << "the reason";
    const auto shown = TakeShown();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].icon, QMessageBox::Critical);
    EXPECT_TRUE(SameBytes(state.loaded.file(), now));
    EXPECT_EQ(editor.text(2, "txtStr"), "98");
}

// A backups folder that cannot be read is a failure, not a file without earlier versions.
TEST(WindowRestore, ReportsABackupsFolderThatCannotBeRead) {
    LoadedWithBackups state(SaveStateKind::NESticle);
    // Read after StateHome has set it, so this is the test's own folder and not the player's.
    const std::filesystem::path home = std::getenv("XDG_STATE_HOME");
    std::filesystem::create_directories(home);
    // A plain file of one byte takes the name, so no folder can be opened or made there.
    WriteFileBytes((home / "velmora-vazode").string(), {1}); // where its folder would be
    bool listed = false;
    ChoiceDialog::setResponder([&](const QString&, const QStringList&) {
        listed = true;
        return std::nullopt;
    });
    RestoreAction(state.loaded.editor.window())->trigger();
    const auto shown = TakeShown();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].icon, QMessageBox::Critical) << shown[0].text.toStdString();
    // Keeps this failure apart from the message for a file that has no backups, which the test
    // above expects.
    EXPECT_FALSE(shown[0].text.startsWith(QStringLiteral("No earlier version of ")));
    EXPECT_FALSE(listed);
}

// The keys of a desktop program, each as the button or the close box does it.
// A save in place killed half-way left its journal and two of Money's three bytes: the window's
// load puts them back, says so, and shows the party as it was.
TEST(WindowLoad, UndoesASaveKilledHalfWayAndSaysSo) {
    TempDir dir;
    const std::string path = dir.file("party.st0");
    SampleParty(SaveStateKind::NESticle).writeTo(path);
    const Bytes before = ReadFileBytes(path);
    Bytes edited = before;
    // Money's three bytes all change, so a write that stops after two leaves a file that is
    // neither the old state nor the new one.
    edited[28] = edited[29] = edited[30] = 0xFF;
    // Begun while the file still holds the old bytes, and before the torn ones are written, the
    // order in which an interrupted save leaves things.
    SaveJournal::Begin(path, before, edited, std::nullopt, true);
    Bytes torn = before;
    torn[28] = 0xFF, torn[29] = 0xFF;
    WriteFileBytes(path, torn);
    Editor editor;
    editor.load(path, SaveStateKind::NESticle);
    const QVector<MessageBox::Shown> shown = TakeShown();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(
        shown[0].text.contains(QStringLiteral("was stopped half-way; the file was put back")))
        << shown[0].text.toStdString();
    // Checks the file itself: the load has to repair it on disk, byte 30 staying as it was and
    // bytes 28 and 29 going back.
    EXPECT_EQ(ReadFileBytes(path), before);
}

TEST(WindowKeys, LoadSaveAboutAndCloseAnswerTheirKeys) {
    LoadedWithBackups state(SaveStateKind::Rocknes);
    Editor& editor = state.loaded.editor;
    TfrmVelmora& window = editor.window();
    EXPECT_EQ(window.cmdSave->toolTip(), "Save (Ctrl+S)");
    EXPECT_EQ(window.cmdLoad->toolTip(), "Load (Ctrl+O)");
    EXPECT_EQ(window.cmdClose->toolTip(), "Close (Ctrl+W)");
    EXPECT_EQ(window.cmdAbout->toolTip(), "About (F1)");

    ASSERT_TRUE(Activated(window));
    editor.edit(2, "txtStr")->setText("99");
    editor.edit(2, "txtStr")->setFocus();
    // The key goes to the text box and not to the window, so the shortcut has to work while a box
    // has the focus.
    QTest::keyClick(editor.edit(2, "txtStr"), Qt::Key_S, Qt::ControlModifier);
    // Opens the file anew, so the 99 is proved to be on disk and not just on the page.
    EXPECT_EQ(OpenSaveState::OpenFile(state.loaded.path, SaveStateKind::Rocknes)
                  .shown(2, Field::Str)
                  .text,
              "99");

    bool dialogShown = false;
    // Set before the key is pressed, as the dialog asks for its answer while keyClick is still
    // running.
    TOpenDialog::setNextResponder([&](QFileDialog&) {
        dialogShown = true;
        return false;
    });
    QTest::keyClick(&window, Qt::Key_O, Qt::ControlModifier);
    EXPECT_TRUE(dialogShown);

    bool aboutShown = false;
    // Queued before the key because a modal dialog holds keyClick until it closes: the timer fires
    // inside the dialog's own event loop, notes it and closes it. With no dialog open aboutShown
    // stays false.
    QTimer::singleShot(0, &window, [&] {
        if (auto* about = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            aboutShown = true;
            about->done(QDialog::Accepted);
        }
    });
    QTest::keyClick(&window, Qt::Key_F1);
    EXPECT_TRUE(aboutShown);

    // Ctrl+Z in a box is the box's own undo, not the window's.
    auto* agility = editor.edit(3, "txtAgi");
    // The undo is compared with this text and not with a fixed number, so it does not matter
    // whether the 7 is added to the old text or replaces it.
    const QString was = agility->text();
    agility->setFocus();
    QTest::keyClicks(agility, "7");
    QTest::keyClick(agility, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(agility->text(), was);

    // The first round ends with the window closed, so each round shows and activates it again and
    // makes an unsaved edit, without which there would be no question to answer.
    for (const Qt::Key key : {Qt::Key_W, Qt::Key_Q}) {
        window.show();
        ASSERT_TRUE(Activated(window));
        editor.edit(1, "txtInt")->setText("44");
        // Answers are set just before each key: first Cancel, which must keep the window, then
        // Discard, which must close it.
        MessageBox::setNextAnswer(QMessageBox::Cancel);
        QTest::keyClick(&window, key, Qt::ControlModifier);
        EXPECT_TRUE(window.isVisible()) << "asked first, and Cancel keeps it";
        ASSERT_EQ(TakeShown().size(), 1);
        MessageBox::setNextAnswer(QMessageBox::Discard);
        QTest::keyClick(&window, key, Qt::ControlModifier);
        EXPECT_FALSE(window.isVisible());
        // Drops the message of the second question, or the next round would count it along with
        // its own and find more than one.
        TakeShown();
    }
}

} // namespace
