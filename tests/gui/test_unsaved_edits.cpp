// Edits not saved are never lost unseen: closing the window, a Load and a dropped file first ask
// whether to save them.

#include "EditorFixture.h"
#include "fixtures/SampleParty.h"

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWindow>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <ostream>
#include <tuple>

using namespace fixtures;

namespace {

// A way to leave the pages: closing the window, or putting another file on them.
struct Leaving {
    const char* name;
    // Chooses what is checked afterwards: whether the window is still visible, or whether page 1
    // shows the other file's name.
    bool closes;
    // The lambdas capture nothing, so they convert to plain function pointers. The ones that close
    // the window ignore the path of the other file.
    void (*leave)(Editor& editor, const std::string& other);
};

const Leaving Leavings[] = {
    {"close_button", true,
     [](Editor& editor, const std::string&) { editor.click(editor.window().cmdClose); }},
    {"caption_close_box", true,
     [](Editor& editor, const std::string&) {
         editor.click(editor.window().findChild<QToolButton*>(QStringLiteral("closeBox")));
     }},
    // What the desktop sends for its own close box and for Alt+F4.
    {"desktop_close", true,
     [](Editor& editor, const std::string&) { editor.window().windowHandle()->close(); }},
    {"load", false,
     [](Editor& editor, const std::string& other) { editor.load(other, SaveStateKind::NESticle); }},
    {"drop", false,
     [](Editor& editor, const std::string& other) {
         Drop(editor.window(), {QUrl::fromLocalFile(QString::fromStdString(other))});
     }},
};

// The pages as the player leaves them, and the answer to the question.
struct Answering {
    const char* name;
    const char* strength; // typed on page 2; none: no edit
    QMessageBox::StandardButton answer;
    bool heldByEmulator; // while the player answers, so that the save cannot write
    // Compared as a prefix, since a message may go on after it. It is dereferenced to test for "",
    // so it must not be null.
    const char* failure; // reported; "" for none
    bool goesOn;
    // The check that reads this expects a Strength of 77, so a row that sets it must also type
    // "77".
    bool saved;
};

// In the last two rows the player answers Save but the save fails, and a failed save must stop the
// leaving just as Cancel does. Six rows with the five ways to leave make 30 tests.
const Answering Answerings[] = {
    {"no_edit", nullptr, QMessageBox::NoButton, false, "", true, false},
    {"saved", "77", QMessageBox::Save, false, "", true, true},
    {"discarded", "77", QMessageBox::Discard, false, "", true, false},
    {"cancelled", "77", QMessageBox::Cancel, false, "", false, false},
    {"save_refused", "300", QMessageBox::Save, false,
     "Character 2, Strength: '300' is out of range (0 to 255)", false, false},
    {"save_cannot_write", "77", QMessageBox::Save, true, "Cannot open file ", false, false},
};

// GoogleTest finds this by argument-dependent lookup and shows the name in its messages, instead
// of the bytes of the struct.
void PrintTo(const Leaving& c, std::ostream* out) {
    *out << c.name;
}

void PrintTo(const Answering& c, std::ostream* out) {
    *out << c.name;
}

using LeavingCase = std::tuple<Leaving, Answering>;

// Joins both names, as in "load_save_refused". GoogleTest needs each name to be unique and made of
// letters, digits and underscores, so the table names must keep to that.
std::string CaseName(const ::testing::TestParamInfo<LeavingCase>& test) {
    return std::string(std::get<0>(test.param).name) + "_" + std::get<1>(test.param).name;
}

class LeavingEdits : public ::testing::TestWithParam<LeavingCase> {
protected:
    // These settings are static and would carry over into the next test. GoogleTest runs this even
    // when an ASSERT has ended the body early.
    void TearDown() override {
        TOpenDialog::setNextResponder(nullptr);
        MessageBox::setNextAnswer(QMessageBox::NoButton);
    }
};

} // namespace

TEST_P(LeavingEdits, AsksFirstAndGoesOnOnlyOnceTheyAreSavedOrLetGo) {
    const auto& [leaving, answering] = GetParam();
    LoadedState a(SampleParty(SaveStateKind::NESticle), "a");
    SaveStateImage otherImage(SaveStateKind::NESticle);
    otherImage.setName(1, "Kael");
    const std::string other = otherImage.writeTo(a.dir.file("b.st0"));
    Editor& editor = a.editor;
    const bool edited = answering.strength != nullptr;
    if (edited) {
        editor.edit(2, "txtStr")->setText(QString::fromLatin1(answering.strength));
    }
    // Taken after the edit, so that the comparison at the end shows that the edit itself survived,
    // not just the loaded values.
    const QStringList pages = editor.pageSnapshot();
    MessageBox::setNextAnswer(answering.answer);
    {
        // The lock lasts only for this block: it covers the question and the save that follows it,
        // and is gone before the file is read back.
        std::optional<EmulatorLock> emulator;
        if (answering.heldByEmulator) {
            emulator.emplace(a.path);
        }
        // Nothing waits between this call and TakeShown, so the question and any failure report
        // must have come by the time it returns.
        leaving.leave(editor, other);
    }

    QVector<MessageBox::Shown> shown = TakeShown();
    if (edited) {
        ASSERT_FALSE(shown.isEmpty()) << "no question";
        // Taking the question out leaves only what was reported after it, so the checks below are
        // the same with and without an edit.
        const MessageBox::Shown question = shown.takeFirst();
        EXPECT_EQ(question.text, QString::fromStdString("Save changes to " + a.path + "?"));
        EXPECT_EQ(question.title, "Velmora Vazode");
        EXPECT_EQ(question.icon, QMessageBox::NoIcon);
        EXPECT_EQ(question.buttons, QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
        EXPECT_EQ(question.escapeButton, QMessageBox::Cancel);
    }
    if (*answering.failure != '\0') {
        ASSERT_EQ(shown.size(), 1);
        EXPECT_EQ(shown[0].icon, QMessageBox::Critical);
        EXPECT_TRUE(shown[0].text.startsWith(QString::fromLatin1(answering.failure)))
            << shown[0].text.toStdString();
    } else {
        EXPECT_TRUE(shown.isEmpty()) << shown.value(0).text.toStdString();
    }

    if (leaving.closes) {
        EXPECT_EQ(editor.window().isVisible(), !answering.goesOn);
    } else {
        // The name is shown padded with blanks to six characters. Comparing the result with goesOn
        // also checks the reverse: after Cancel or a failed save, the other file must not be on
        // the pages.
        EXPECT_EQ(editor.text(1, "txtName") == "Kael  ", answering.goesOn) << "the other file";
    }
    if (!answering.goesOn) {
        EXPECT_EQ(editor.pageSnapshot(), pages) << "the edits stay on the pages";
    }
    // Starts from the image as it was loaded, so unless a save succeeded the file must be
    // unchanged byte for byte. After a save only Strength may differ, which also catches a save
    // that touches anything else.
    SaveStateImage expected = a.image;
    if (answering.saved) {
        expected.set(2, Field::Str, 77);
    }
    EXPECT_TRUE(SameBytes(expected.bytes(), a.file()));
}

INSTANTIATE_TEST_SUITE_P(UnsavedEdits, LeavingEdits,
                         ::testing::Combine(::testing::ValuesIn(Leavings),
                                            ::testing::ValuesIn(Answerings)),
                         CaseName);

// An edit is anything the pages show otherwise than the file as last read or written: an entry
// picked, a row clicked, a name typed. Once saved, the pages are the file again.
TEST(UnsavedEdits, EveryKindOfControlCountsAndASaveSettlesThem) {
    const std::function<void(Editor&)> edits[] = {
        [](Editor& e) {
            // Needs an entry after the current one, as it does not wrap round.
            e.box(3, "cbJobs")->setCurrentIndex(e.box(3, "cbJobs")->currentIndex() + 1);
        },
        [](Editor& e) { // typed, the text of another entry
            TFlatComboBox* head = e.box(4, "cbHead");
            // The remainder wraps from the last entry to the first, so the text is another entry's
            // wherever the list stands, given at least two entries with different texts.
            head->setEditText(head->itemText((head->currentIndex() + 1) % head->count()));
        },
        [](Editor& e) {
            e.window().tabCharacters->setCurrentIndex(0);
            e.click(e.radio(1, "optBack"));
        },
        [](Editor& e) {
            e.edit(2, "txtName")->setFocus();
            // With the old name selected, the typed keys replace it instead of adding to it.
            e.edit(2, "txtName")->selectAll();
            QTest::keyClicks(e.edit(2, "txtName"), QStringLiteral("Zed"));
        },
        [](Editor& e) { e.edit(4, "txtLV8MaxMP")->setText(QStringLiteral("1")); },
    };
    for (std::size_t i = 0; i < std::size(edits); ++i) {
        SCOPED_TRACE("edit " + std::to_string(i));
        // A fresh state for each edit, so that one edit cannot hide that another goes unnoticed.
        LoadedState loaded(SampleParty(SaveStateKind::Rocknes));
        edits[i](loaded.editor);
        loaded.editor.click(loaded.editor.window().cmdClose);
        // No answer was set, so the question counts as cancelled and the window stays open with
        // its edit, which the save below then writes.
        EXPECT_EQ(TakeShown().size(), 1) << "asked, and answered as Escape answers";
        EXPECT_TRUE(loaded.editor.window().isVisible());
        loaded.save();
        ASSERT_TRUE(TakeShown().isEmpty());
        loaded.editor.click(loaded.editor.window().cmdClose);
        EXPECT_TRUE(TakeShown().isEmpty()) << "saved, so closed without a question";
        EXPECT_FALSE(loaded.editor.window().isVisible());
    }
}

// Before anything is loaded there is nothing to lose.
TEST(UnsavedEdits, NothingLoadedClosesWithoutAQuestion) {
    Editor editor;
    editor.edit(1, "txtStr")->setText(QStringLiteral("5"));
    editor.window().close();
    EXPECT_FALSE(editor.window().isVisible());
    EXPECT_TRUE(TakeShown().isEmpty());
}

// The question as a player sees it: a box of the application's style and title, Save, Discard
// and Cancel, Save for Enter, Cancel for Escape.
TEST(UnsavedEdits, TheQuestionIsAMessageBoxThatEscapeCancels) {
    // The starting values differ from the expected ones, so a field that was never filled in
    // cannot pass.
    struct Seen {
        bool found = false;
        QString title, text;
        QMessageBox::Icon icon = QMessageBox::Critical;
        QMessageBox::StandardButtons buttons;
        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
        QMessageBox::StandardButton escapeButton = QMessageBox::NoButton;
        const QStyle* style = nullptr;
    } seen;
    QWidget parent;
    parent.show();
    // ask blocks until the box is answered, so this has to be queued first. The timer fires once
    // an event loop runs, which is the box's own.
    QTimer::singleShot(0, &parent, [&seen] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            seen = {true,
                    box->windowTitle(),
                    box->text(),
                    box->icon(),
                    box->standardButtons(),
                    box->standardButton(box->defaultButton()),
                    box->standardButton(box->escapeButton()),
                    box->style()};
            // Sent last, after everything has been read from the box, because it ends the box and
            // lets ask return.
            QTest::keyClick(box, Qt::Key_Escape);
        } else if (modal != nullptr) {
            // Any other modal window is closed too, so that ask does not wait for ever. found
            // stays false and the test fails below.
            modal->close();
        }
    });
    // Has a real box shown instead of the prepared answer the other tests rely on.
    MessageBox::setAnswering(false);
    const QMessageBox::StandardButton answer =
        MessageBox::ask(&parent, QStringLiteral("Save changes to a.st0?"),
                        QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel,
                        QMessageBox::Save, QMessageBox::Cancel);
    // Restored before the ASSERT below, which would leave the function on failure and keep
    // answering switched off for later tests.
    MessageBox::setAnswering(true);
    ASSERT_TRUE(seen.found);
    EXPECT_EQ(answer, QMessageBox::Cancel);
    EXPECT_EQ(seen.title, "Velmora Vazode");
    EXPECT_EQ(seen.text, "Save changes to a.st0?");
    EXPECT_EQ(seen.icon, QMessageBox::NoIcon);
    EXPECT_EQ(seen.buttons, QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
    EXPECT_EQ(seen.defaultButton, QMessageBox::Save);
    EXPECT_EQ(seen.escapeButton, QMessageBox::Cancel);
    EXPECT_EQ(seen.style, QApplication::style());
}
