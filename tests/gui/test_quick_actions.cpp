/*
 * Clicks each quick action for each save state kind and compares the whole file on disk with an
 * image in which only that action's field differs. AllCases pairs the kinds with the rows of
 * Actions, ButtonOf turns a row into the widget to click, and Expected applies the same row to the
 * image the file was written from. The tests run that click after an unsaved edit, after a
 * cancelled load and while another program holds the file, and then take the messages shown to see
 * what the player was told.
 */
#include "EditorFixture.h"

#include <gtest/gtest.h>
#include <ostream>

using namespace fixtures;

namespace {

struct Action {
    const char* button; // a button of the column, or a page's Restore Status ("page N")
    // 0 for a button of the column, 1 to 4 for a character's page; it also picks the character
    // whose field is expected to change.
    int page;
    Field field;
    std::uint32_t value;
    const char* message;
};

const Action Actions[] = {
    {"cmdMaxCapacity", 0, Field::Capacity, 255, "Capacity has been maxed"},
    {"cmdMaxJobsList", 0, Field::JobsList, 255, "Jobs List has been maxed"},
    {"cmdMaxMoney", 0, Field::Money, 9999999, "Money has been maxed"},
    {"cmdRestoreStatus", 1, Field::Status, 0, "Character One Has Been Restored"},
    {"cmdRestoreStatus", 2, Field::Status, 0, "Character Two Has Been Restored"},
    {"cmdRestoreStatus", 3, Field::Status, 0, "Character Three Has Been Restored"},
    {"cmdRestoreStatus", 4, Field::Status, 0, "Character Four Has Been Restored"},
};

QAbstractButton* ButtonOf(Editor& editor, const Action& action) {
    if (action.page == 0) {
        return editor.window().findChild<QAbstractButton*>(QString::fromLatin1(action.button));
    }
    // The page is brought to the front before its button is clicked. Tab indexes start at 0, so
    // page 3 is tab 2.
    editor.window().tabCharacters->setCurrentIndex(action.page - 1);
    return qobject_cast<QAbstractButton*>(editor.control(action.page, action.button));
}

// Every status byte set, so that restoring one shows which.
SaveStateImage Party(SaveStateKind kind) {
    SaveStateImage image(kind);
    for (int n = 1; n <= 4; ++n) {
        image.set(n, Field::Status, static_cast<std::uint32_t>(n));
    }
    // These values differ from the ones the actions write (9 against 255, 1234 against 9999999, 3
    // against 255), so a click that wrote nothing would fail the comparison.
    return image.setParty(Field::Capacity, 9)
        .setParty(Field::Money, 1234)
        .setParty(Field::JobsList, 3);
}

struct Case {
    SaveStateKind kind;
    Action action;
};

void PrintTo(const Case& c, std::ostream* out) {
    *out << LayoutOf(c.kind).emulator << " " << c.action.button
         << (c.action.page ? std::to_string(c.action.page) : "");
}

std::vector<Case> AllCases() {
    std::vector<Case> cases;
    for (const SaveStateKind kind : AllKinds()) {
        for (const Action& action : Actions) {
            cases.push_back({kind, action});
        }
    }
    return cases;
}

SaveStateImage Expected(const SaveStateImage& image, const Action& action) {
    SaveStateImage expected = image;
    // Page 0 is no character number, so a party-wide field is set through character 1; page 3 sets
    // the field of character 3.
    expected.set(action.page == 0 ? 1 : action.page, action.field, action.value);
    return expected;
}

class QuickActionButton : public ::testing::TestWithParam<Case> {};

} // namespace

TEST_P(QuickActionButton, WritesExactlyItsValueAtItsKindsOffsetAndSaysSo) {
    const auto& [kind, action] = GetParam();
    LoadedState loaded(Party(kind));
    Editor& editor = loaded.editor;
    // An unsaved text that is no number: an action that also saved or reloaded the pages would
    // give itself away by a refusal or by a changed snapshot.
    editor.edit(1, "txtStr")->setText("typed, not saved");
    const QStringList pages = editor.pageSnapshot();

    editor.click(ButtonOf(editor, action));

    EXPECT_TRUE(SameBytes(Expected(loaded.image, action).bytes(), loaded.file()));
    const auto shown = TakeShown();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].text, QString::fromLatin1(action.message));
    EXPECT_EQ(shown[0].title, "Velmora Vazode");
    EXPECT_EQ(shown[0].icon, QMessageBox::NoIcon);
    EXPECT_EQ(editor.pageSnapshot(), pages) << "the pages are left as they are";
}

TEST_P(QuickActionButton, AfterACancelledLoadStillWritesTheFirstFile) {
    const auto& [kind, action] = GetParam();
    LoadedState loaded(Party(kind));
    loaded.editor.cancelLoad();
    loaded.editor.click(ButtonOf(loaded.editor, action));
    loaded.editor.click(ButtonOf(loaded.editor, action));
    EXPECT_TRUE(SameBytes(Expected(loaded.image, action).bytes(), loaded.file()));
    EXPECT_EQ(TakeShown().size(), 2) << "each click confirms";
}

TEST_P(QuickActionButton, AFileHeldByTheEmulatorIsReportedWithoutConfirmation) {
    const auto& [kind, action] = GetParam();
    LoadedState loaded(Party(kind));
    {
        const EmulatorLock emulator(loaded.path);
        loaded.editor.click(ButtonOf(loaded.editor, action));
    }
    const auto shown = TakeShown();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].icon, QMessageBox::Critical);
    EXPECT_EQ(shown[0].text, QString::fromStdString("Cannot open file " + loaded.path +
                                                    ": another program holds it; close it there "
                                                    "or try again"));
    EXPECT_TRUE(SameBytes(loaded.image.bytes(), loaded.file()));
}

INSTANTIATE_TEST_SUITE_P(Party, QuickActionButton, ::testing::ValuesIn(AllCases()),
                         [](const ::testing::TestParamInfo<Case>& test) {
                             // Test names must be unique within the suite. The four restore rows
                             // share one button name, so the page number is appended, as in
                             // cmdRestoreStatus3.
                             const Action& a = test.param.action;
                             return std::string(LayoutOf(test.param.kind).emulator) + "_" +
                                    a.button + (a.page ? std::to_string(a.page) : "");
                         });
