/*
 * Loads save states into the editor window and checks what the pages show, what the open dialog
 * offers, and what a cancelled or failed load leaves untouched. Most tests build an image in
 * memory, write it to a temporary folder, load it under a chosen filter, and compare the widgets
 * with the stored values. The messages a load raised are collected through TakeShown, so a test
 * takes them right after the step it judges. Failure tests share one helper that compares the
 * window before and after, and the dialog tests answer the dialog through a responder set before
 * the click.
 */
#include "EditorFixture.h"
#include "fixtures/SampleParty.h"
#include "layout/NameLists.h"

#include <QApplication>
#include <QCompleter>
#include <QTest>
#include <gtest/gtest.h>
#include <ostream>

using namespace fixtures;

namespace {

// Of different lengths on purpose: the three shorter than six letters are shown padded with
// blanks, while the last fills the field.
const char* const Names[] = {"Orrin", "Sefa", "Kael", "Mirela"};

// Every field of every character holds a value of its own, so that a swapped offset, field or
// page shows as a wrong text somewhere.
SaveStateImage DistinctParty(SaveStateKind kind) {
    SaveStateImage image(kind);
    for (int n = 1; n <= 4; ++n) {
        // Jobs become 5, 9, 13 and 17, which all have an entry in the list. Level and skill are
        // stored one below what the page shows, so character 1 holds 13 and shows 14. Even
        // characters stand in the back row.
        image.setName(n, Names[n - 1])
            .set(n, Field::Job, static_cast<std::uint32_t>(4 * n + 1))
            .set(n, Field::Level, static_cast<std::uint32_t>(10 * n + 3))
            .set(n, Field::Skill, static_cast<std::uint32_t>(10 * n + 7))
            .set(n, Field::Row, n % 2 == 0 ? 3 : 2);
        // Steps of 11 from a base of 1000 per character: the first edit of character 1 gets 1011,
        // the second 1022, and the first of character 2 gets 2011. One-byte fields keep the
        // remainder by 256, so 1011 would be stored as 243. Hand counts keep the last digit, here
        // 1.
        std::uint32_t value = 1000u * static_cast<std::uint32_t>(n);
        for (const PlainEdit& e : DecimalEdits) {
            value += 11;
            image.set(n, e.field,
                      e.field == Field::RHandNum || e.field == Field::LHandNum
                          ? value % 10
                          : (InfoOf(e.field).width == 1 ? value % 256 : value));
        }
        // The field's own number separates the boxes of one character, and 30 per character
        // separates the pages. The sum has to stay below 256, since an item is one byte and the
        // name table is indexed by it.
        for (const PlainEdit& b : ItemBoxes) {
            image.set(n, b.field, static_cast<std::uint32_t>(30 * n + static_cast<int>(b.field)));
        }
        // Eight levels with a current and a maximum value take 16 numbers, so the characters'
        // ranges touch without overlapping: character 1 holds 102 to 117 and character 2 starts at
        // 118. A swap of current and maximum is off by one and therefore visible.
        for (const MagicEdit& m : MagicEdits) {
            image.set(n, MagicPointsField(m.level, m.maximum),
                      static_cast<std::uint32_t>(100 + 16 * (n - 1) + 2 * m.level + m.maximum));
        }
    }
    return image;
}

// Reads up to the terminating zero, so the table's entries must be zero-terminated strings. There
// is no range check; callers pass a value that was stored in one byte.
QString ItemName(std::uint32_t byte) {
    return QString::fromLatin1(ItemNames[byte].data());
}

class LoadEveryKind : public ::testing::TestWithParam<SaveStateKind> {};

} // namespace

TEST_P(LoadEveryKind, ShowsEveryFieldOfEveryCharacterOnItsOwnPage) {
    TempDir dir;
    const SaveStateImage image = DistinctParty(GetParam());
    Editor editor;
    editor.load(image.writeTo(dir.file("party" + ExtensionOf(GetParam()))), GetParam());
    // Checked before the pages, because a refused load would otherwise show up as a long list of
    // wrong fields instead of its one message.
    ASSERT_TRUE(TakeShown().isEmpty());

    for (int n = 1; n <= 4; ++n) {
        SCOPED_TRACE("page " + std::to_string(n));
        // The name field is six letters wide and the page keeps the padding, so "Sefa" is shown
        // with two blanks behind it. The tab carries the same padded text.
        EXPECT_EQ(editor.text(n, "txtName"), QString::fromLatin1(Names[n - 1]).leftJustified(6));
        EXPECT_EQ(editor.window().tabCharacters->tabText(n - 1), editor.text(n, "txtName"));
        EXPECT_EQ(editor.box(n, "cbJobs")->currentIndex(), int(image.get(n, Field::Job)));
        EXPECT_EQ(editor.text(n, "txtLevel"), QString::number(image.get(n, Field::Level) + 1));
        EXPECT_EQ(editor.text(n, "txtSkill"), QString::number(image.get(n, Field::Skill) + 1));
        for (const PlainEdit& e : DecimalEdits) {
            EXPECT_EQ(editor.text(n, e.role), QString::number(image.get(n, e.field))) << e.role;
        }
        for (const PlainEdit& b : ItemBoxes) {
            EXPECT_EQ(editor.box(n, b.role)->currentIndex(), int(image.get(n, b.field))) << b.role;
            EXPECT_EQ(editor.box(n, b.role)->currentText(), ItemName(image.get(n, b.field)));
        }
        for (const MagicEdit& m : MagicEdits) {
            EXPECT_EQ(editor.text(n, m.role),
                      QString::number(image.get(n, MagicPointsField(m.level, m.maximum))))
                << m.role;
        }
        EXPECT_EQ(editor.radio(n, "optBack")->isChecked(), n % 2 == 0);
        EXPECT_EQ(editor.radio(n, "optFront")->isChecked(), n % 2 != 0);
    }
}

TEST_P(LoadEveryKind, ReadsOnlyAndLeavesTheFileAsItWas) {
    // Building LoadedState writes the image to a file and loads it, so the comparison below sees
    // whatever the load did to that file.
    const LoadedState loaded(DistinctParty(GetParam()));
    EXPECT_TRUE(SameBytes(loaded.image.bytes(), loaded.file()));
}

INSTANTIATE_TEST_SUITE_P(Load, LoadEveryKind, ::testing::ValuesIn(AllKinds()),
                         [](const auto& test) {
                             return std::string(LayoutOf(test.param).emulator);
                         });

// How single stored values are shown: one file per case, character 2 carrying the value.
struct ShownCase {
    const char* name;
    Field field;
    std::uint32_t stored;
    const char* role;
    QString shown; // edit text or combo text
    // An edit cannot be marked with -1, since that is the index a combo box reports when no entry
    // is selected, and the cases for jobs 22 and 255 expect it.
    int index;     // combo index, or -2 for an edit
};

void PrintTo(const ShownCase& c, std::ostream* out) {
    *out << c.name;
}

class LoadShows : public ::testing::TestWithParam<ShownCase> {};

// Uses character 2 rather than 1, so that the distance from one character's data to the next takes
// part in finding the field.
TEST_P(LoadShows, TheStoredValueAsThePageShowsIt) {
    const ShownCase& c = GetParam();
    TempDir dir;
    SaveStateImage image(SaveStateKind::NESticle);
    image.set(2, c.field, c.stored);
    Editor editor;
    editor.load(image.writeTo(dir.file("one.st0")), SaveStateKind::NESticle);
    if (c.index == -2) {
        EXPECT_EQ(editor.text(2, c.role), c.shown);
    } else {
        EXPECT_EQ(editor.box(2, c.role)->currentIndex(), c.index);
        EXPECT_EQ(editor.box(2, c.role)->currentText(), c.shown);
    }
}

// The cases sit at the edges of what a field can hold: 16777215 is the largest three-byte number,
// 65535 the largest two-byte one, and a stored level of 255 is shown as 256, which no longer fits
// a byte. Jobs end at 21, so 22 selects nothing and leaves the text empty. "Sight " keeps its
// trailing blank. Item 165 is checked by index too, because a name that occurs twice would not
// tell which entry was chosen.
INSTANTIATE_TEST_SUITE_P(
    Load, LoadShows,
    ::testing::Values(
        ShownCase{"level_0_as_1", Field::Level, 0, "txtLevel", "1", -2},
        ShownCase{"level_255_as_256", Field::Level, 255, "txtLevel", "256", -2},
        ShownCase{"skill_0_as_1", Field::Skill, 0, "txtSkill", "1", -2},
        ShownCase{"skill_255_as_256", Field::Skill, 255, "txtSkill", "256", -2},
        ShownCase{"exp_eight_digits_whole", Field::Exp, 16777215, "txtEXP", "16777215", -2},
        ShownCase{"hp_65535_whole", Field::CurHP, 65535, "txtCurHP", "65535", -2},
        ShownCase{"hand_count_99_whole", Field::LHandNum, 99, "txtLHandNum", "99", -2},
        ShownCase{"str_0", Field::Str, 0, "txtStr", "0", -2},
        ShownCase{"job_21_is_the_last", Field::Job, 21, "cbJobs", "Ninja", 21},
        ShownCase{"job_0", Field::Job, 0, "cbJobs", "Onion Kid", 0},
        ShownCase{"job_22_no_entry", Field::Job, 22, "cbJobs", "", -1},
        ShownCase{"job_255_no_entry", Field::Job, 255, "cbJobs", "", -1},
        ShownCase{"item_0_nothing", Field::Head, 0, "cbHead", "Nothing", 0},
        ShownCase{"item_255_last", Field::Misc, 255, "cbMisc", "Chocobo", 255},
        ShownCase{"item_254_trailing_blank", Field::Body, 254, "cbBody", "Sight ", 254},
        ShownCase{"item_165_second_glitch", Field::RHand, 165, "cbRHand", "GLITCH", 165}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(Load, RowThreeIsTheBackRowAndAnyOtherByteTheFrontRow) {
    TempDir dir;
    // Both neighbours of 3 and both ends of the byte range are tried, so a test for "3 or more" or
    // for "not 2" in place of "exactly 3" would fail.
    for (const std::uint32_t row : {0u, 1u, 2u, 3u, 4u, 255u}) {
        SaveStateImage image(SaveStateKind::Rocknes);
        image.set(3, Field::Row, row);
        Editor editor;
        editor.load(image.writeTo(dir.file("row.rs0")), SaveStateKind::Rocknes);
        EXPECT_EQ(editor.radio(3, "optBack")->isChecked(), row == 3) << row;
        EXPECT_EQ(editor.radio(3, "optFront")->isChecked(), row != 3) << row;
    }
}

TEST(Load, NameIsShownWholeWithItsBlanksAndTheTwoLetterGlyph) {
    TempDir dir;
    SaveStateImage image(SaveStateKind::NESten);
    // Byte 205 is one glyph that stands for two letters, so six bytes give the seven characters of
    // "AilBCDE"; a display cut to six would lose the E. In the second name 255, 0 and 200 each
    // show as a blank, which also means that a zero does not end the name.
    image.setNameBytes(1, {138, 205, 139, 140, 141, 142})
        .setNameBytes(2, {138, 139, 140, 255, 0, 200});
    Editor editor;
    editor.load(image.writeTo(dir.file("names.ss0")), SaveStateKind::NESten);
    EXPECT_EQ(editor.text(1, "txtName"), "AilBCDE");
    EXPECT_EQ(editor.text(2, "txtName"), "ABC   ");
    EXPECT_EQ(editor.window().tabCharacters->tabText(1), "ABC   ");
}

TEST(Load, ASecondLoadReplacesTheRowOfTheFirst) {
    TempDir dir;
    SaveStateImage back(SaveStateKind::NESticle);
    back.set(2, Field::Row, 3);
    SaveStateImage front(SaveStateKind::NESticle);
    front.set(2, Field::Row, 2);
    // The same editor takes both files: the front row must be set actively on the second load, or
    // the button checked by the first would stay on.
    Editor editor;
    editor.load(back.writeTo(dir.file("back.st0")), SaveStateKind::NESticle);
    ASSERT_TRUE(editor.radio(2, "optBack")->isChecked());
    editor.load(front.writeTo(dir.file("front.st0")), SaveStateKind::NESticle);
    EXPECT_TRUE(editor.radio(2, "optFront")->isChecked());
    EXPECT_FALSE(editor.radio(2, "optBack")->isChecked());
}

// The filter decides the kind, whatever the file is called.
// Between the kinds that have no signature the filter alone decides; a NESten state begins with
// its signature, so a file without it is refused under that filter.
TEST(Load, TheFilterChosenDecidesTheKind) {
    TempDir dir;
    SaveStateImage image(SaveStateKind::NESticle);
    image.set(1, Field::Str, 77);
    const std::string path = image.writeTo(dir.file("named-like-nesten.ss0"));
    Editor editor;
    editor.load(path, SaveStateKind::NESticle);
    EXPECT_EQ(editor.text(1, "txtStr"), "77");
    editor.load(path, SaveStateKind::Rocknes);
    // Under this filter strength is read from another offset of the same file, where the image
    // still has its filler byte. Getting 77 again would mean that the kind had been taken from
    // somewhere other than the filter.
    EXPECT_EQ(editor.text(1, "txtStr"),
              QString::number(SaveStateImage::BackgroundByte(
                  static_cast<std::size_t>(FieldOffset(SaveStateKind::Rocknes, Field::Str, 1)))));
    // Taken after the Rocknes load, so the refusal below has to leave those values in place, not
    // merely the ones of the first load.
    const QStringList shown = editor.pageSnapshot();
    editor.load(path, SaveStateKind::NESten);
    const auto refused = TakeShown();
    ASSERT_EQ(refused.size(), 1);
    EXPECT_EQ(
        refused[0].text,
        QString::fromStdString(path + " is not a NESten save state: it does not begin with SNSS"));
    EXPECT_EQ(editor.pageSnapshot(), shown);
}

TEST(Load, CancelledFirstLoadChangesNothing) {
    Editor editor;
    const QStringList before = editor.pageSnapshot();
    const Editor::Preselection shown = editor.cancelLoad();
    EXPECT_EQ(shown.title, "Please select a save state");
    EXPECT_EQ(shown.filter, "NESten Save State (*.ss*)");
    // The order matters beyond looks: FilterIndex counts these entries from 1, so NESten is 1,
    // NESticle 2 and Rocknes 3, and other tests here pass such numbers to load directly.
    EXPECT_EQ(shown.filters,
              QStringList({"NESten Save State (*.ss*)", "NESticle Save State (*.st*)",
                           "Rocknes Save State (*.rs*)", "FCEUX Save State (*.fc*)",
                           "Mednafen Save State (*.mc*)", "RetroArch Save State (*.state*)",
                           "Nestopia Save State (*.nst)"}));
    EXPECT_TRUE(shown.anyFileName);
    EXPECT_TRUE(shown.qtOwnDialog);
    EXPECT_FALSE(editor.window().cmdSave->isEnabled());
    EXPECT_FALSE(editor.window().cmdMaxMoney->isEnabled());
    EXPECT_FALSE(editor.window().tabCharacters->isEnabled());
    // The index still points at the first filter, as no load has succeeded yet.
    EXPECT_EQ(editor.window().cdcLoadSTA.FilterIndex, 1);
    EXPECT_TRUE(editor.window().cdcLoadSTA.FileName.isEmpty());
    EXPECT_EQ(editor.pageSnapshot(), before);
    EXPECT_TRUE(TakeShown().isEmpty());
}

TEST(Load, CancelledSecondLoadKeepsTheFirstFileAndKindAndPreselectsThem) {
    TempDir dir;
    const std::string path = SaveStateImage(SaveStateKind::Rocknes).writeTo(dir.file("a.rs1"));
    Editor editor;
    editor.load(path, SaveStateKind::Rocknes);
    const QStringList loaded = editor.pageSnapshot();
    // Cancelling must leave the remembered file and filter alone, as they describe the state that
    // is still open in the pages.
    const Editor::Preselection shown = editor.cancelLoad();
    EXPECT_EQ(shown.filter, "Rocknes Save State (*.rs*)");
    EXPECT_EQ(shown.file, QString::fromStdString(path));
    EXPECT_EQ(editor.window().cdcLoadSTA.FilterIndex, 3);
    EXPECT_EQ(editor.window().cdcLoadSTA.FileName, QString::fromStdString(path));
    EXPECT_EQ(editor.pageSnapshot(), loaded);
}

namespace {

// A failed load: what was reported, and whether it changed anything: the pages, which controls
// are enabled, and the file and kind the next Load preselects.
void ExpectFailedLoad(Editor& editor, const QString& path, int filterIndex,
                      const QString& expectedText) {
    // Everything is recorded before the load, so the helper works both for a fresh window and for
    // one that already holds a file. A failed ASSERT leaves just this helper; the calling test
    // runs on.
    const QStringList before = editor.pageSnapshot();
    const QStringList enabledBefore = editor.enabledControls();
    const QString fileBefore = editor.window().cdcLoadSTA.FileName;
    const int filterBefore = editor.window().cdcLoadSTA.FilterIndex;
    editor.load(path, filterIndex);
    const auto shown = TakeShown();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].icon, QMessageBox::Critical);
    EXPECT_EQ(shown[0].title, "Velmora Vazode");
    EXPECT_TRUE(shown[0].text.contains(expectedText)) << shown[0].text.toStdString();
    EXPECT_EQ(editor.pageSnapshot(), before);
    EXPECT_EQ(editor.enabledControls(), enabledBefore);
    EXPECT_EQ(editor.window().cdcLoadSTA.FileName, fileBefore);
    EXPECT_EQ(editor.window().cdcLoadSTA.FilterIndex, filterBefore);
    EXPECT_FALSE(editor.window().cmdEditMagic->isVisible());
}

} // namespace

TEST(LoadFailure, MissingFileIsReportedByNameAndChangesNoPage) {
    TempDir dir;
    // Only the path is made, no file is written, so opening it is what fails.
    const QString missing = QString::fromStdString(dir.file("typed-name.ss0"));
    Editor editor;
    ExpectFailedLoad(editor, missing, 1, "Cannot open file " + missing + ": no such file");
    EXPECT_EQ(editor.enabledControls(), QStringList({"cmdLoad", "cmdClose", "cmdAbout"}))
        << "as at start-up: nothing to save into";
}

TEST(LoadFailure, FileHeldByTheEmulatorIsReportedAndChangesNoPage) {
    TempDir dir;
    SaveStateImage earlier(SaveStateKind::NESticle);
    earlier.setName(1, "Before");
    Editor editor;
    editor.load(earlier.writeTo(dir.file("earlier.st0")), SaveStateKind::NESticle);
    // The file itself is a valid state, loaded under its own filter, so the lock is the one reason
    // left for the load to fail.
    const std::string held = SaveStateImage(SaveStateKind::NESticle).writeTo(dir.file("held.st0"));
    {
        // Lives as long as the inner block, so the file is held during the whole failed load.
        const EmulatorLock emulator(held);
        ExpectFailedLoad(editor, QString::fromStdString(held), 2,
                         "Cannot open file " + QString::fromStdString(held) +
                             ": another program holds it; close it there or try again");
    }
    EXPECT_EQ(editor.text(1, "txtName"), "Before");
}

// A file that ends inside character 3's equipment block: nothing of characters 1 and 2, which
// it holds whole, is shown either.
TEST(LoadFailure, ShortFileFailsAtTheFirstMissingByteAndChangesNoPage) {
    TempDir dir;
    Bytes bytes = SaveStateImage(SaveStateKind::NESticle).bytes();
    // Cutting at the offset of this field leaves bytes 0 to end - 1, which makes end the first
    // missing position, counted from zero. That is the number the message has to name.
    const int end = FieldOffset(SaveStateKind::NESticle, Field::Row, 3);
    bytes.resize(static_cast<std::size_t>(end));
    const std::string path = dir.file("short.st0");
    WriteFileBytes(path, bytes);
    Editor editor;
    ExpectFailedLoad(editor, QString::fromStdString(path), 2,
                     QString("byte %1 of file %2: the file is shorter")
                         .arg(end)
                         .arg(QString::fromStdString(path)));
    // The short file must not be padded or otherwise touched by the attempt.
    EXPECT_TRUE(SameBytes(bytes, ReadFileBytes(path)));
}

TEST(Load, EachShippedSampleOpensWithItsFilter) {
    for (const KindLayout& layout : KindLayouts) {
        // A new window per sample, so a sample that failed to load could not pass on values left
        // by the one before.
        Editor editor;
        editor.load(std::string(VELMORA_SAMPLES_DIR) + "/" + SampleFileName(layout.kind),
                    layout.kind);
        EXPECT_TRUE(TakeShown().isEmpty());
        EXPECT_EQ(editor.text(1, "txtName"), "Orrin ");
        EXPECT_EQ(editor.box(1, "cbJobs")->currentText(), "Knight");
        EXPECT_EQ(editor.text(4, "txtName"), "Mirela");
        EXPECT_TRUE(editor.radio(4, "optBack")->isChecked());
    }
}

// The open dialog is made once; each Load prepares it anew, so what an earlier showing was left
// with (another filter, a typed name) never reaches the next one.
TEST(Load, EveryLoadShowsTheOneDialogPreparedAnew) {
    TempDir dir;
    const std::string path = SaveStateImage(SaveStateKind::Rocknes).writeTo(dir.file("a.rs1"));
    Editor editor;
    editor.load(path, SaveStateKind::Rocknes);
    const QFileDialog* first = nullptr;
    // Set before the click, because the dialog is answered while the click is still being handled.
    // The responder leaves a different filter and a name behind and returns false, which cancels.
    // Position 5 counts from zero here and is the RetroArch entry.
    TOpenDialog::setNextResponder([&first](QFileDialog& dialog) {
        first = &dialog;
        dialog.selectNameFilter(dialog.nameFilters().value(5));
        dialog.selectFile(QStringLiteral("typed-but-cancelled.state"));
        return false;
    });
    editor.click(editor.window().cmdLoad);
    const QFileDialog* second = nullptr;
    QString file, filter;
    // Reads what the dialog offers before touching anything, then cancels as well, so the values
    // are those prepared by the load itself.
    TOpenDialog::setNextResponder([&](QFileDialog& dialog) {
        second = &dialog;
        file = dialog.selectedFiles().value(0);
        filter = dialog.selectedNameFilter();
        return false;
    });
    editor.click(editor.window().cmdLoad);
    // Without this check two responders that never ran would leave both pointers null and the
    // comparison below would pass.
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_EQ(file, QString::fromStdString(path));
    EXPECT_EQ(filter, "Rocknes Save State (*.rs*)");
}

namespace {

// A click as the window system delivers it: while a popup is up, it goes to the popup, which
// closes and takes the click with it. (A click sent to the widget itself would get through.)
void ClickOnScreen(QWidget* widget) {
    // The event goes to the native window, not the widget, so Qt decides who receives it. The
    // centre is therefore converted to window coordinates, and the window must already have been
    // shown, since it has no native handle before that.
    QWidget* window = widget->window();
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {},
                      widget->mapTo(window, widget->rect().center()));
}

} // namespace

// A name typed into the open dialog pops up its completion list. Enter accepted by the dialog
// loads the file, and the window's next click must reach the button clicked, not close a list
// the dialog left behind.
TEST(Load, ATypedNameLeavesNoListToEatTheNextClick) {
    TempDir dir;
    SampleParty(SaveStateKind::NESticle).writeTo(dir.file("party.st0"));
    // This name also begins with the text typed below and matches the same filter, so the
    // completion list still has something to offer once the whole name is entered.
    SampleParty(SaveStateKind::NESticle).writeTo(dir.file("party.st0.bak"));
    Editor editor;
    bool listShown = false;
    TOpenDialog::setNextResponder([&](QFileDialog& dialog) {
        dialog.selectNameFilter(dialog.nameFilters().value(1));
        // The folder is set before typing, because completion looks for names in the dialog's
        // current directory.
        dialog.setDirectory(QString::fromStdString(dir.path()));
        dialog.show();
        auto* typed = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        typed->setFocus();
        QTest::keyClicks(typed, QStringLiteral("party.st0"));
        const QCompleter* completer = typed->completer();
        // The list is filled and opened through the event loop, so the test has to let events run
        // until it is visible. On a timeout listShown stays false and the assertion after the
        // click reports it.
        listShown = QTest::qWaitFor([completer] { return completer->popup()->isVisible(); });
        // Sent to the dialog itself, so it accepts while the list is still up; a key given to the
        // list could be used up there.
        QTest::keyClick(&dialog, Qt::Key_Return);
        return dialog.result() == QDialog::Accepted;
    });
    editor.click(editor.window().cmdLoad);
    // If the list never appeared, there would be nothing to leave behind and the rest would prove
    // nothing.
    ASSERT_TRUE(listShown) << "the completion list never popped up";
    ASSERT_EQ(editor.text(1, "txtName"), "Orrin ");
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);

    // Goes by way of the window rather than straight to the button, since a leftover list would
    // swallow this click and no message would follow.
    ClickOnScreen(editor.window().cmdMaxMoney);
    const auto shown = TakeShown();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].text, "Money has been maxed");
}
