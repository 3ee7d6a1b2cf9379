/*
 * Drives the Magic and About windows with simulated input and direct handler calls, then compares
 * what their controls show. Each test builds its own Editor and takes the window from it. The
 * Magic tests follow one chain: a click on a level fills the spell list, and a drop then moves the
 * current spell from that list into the first slot. Tests that need a modal showing queue their
 * steps before the window's event loop starts. The link tests replace the opener that the web
 * labels share, so a click is recorded as a URL, and the replacement must be taken out again
 * afterwards.
 */
#include "EditorFixture.h"
#include "ui/AboutNEStenRocknesNESticle.h"
#include "ui/toolkit/GradientCaption.h"
#include "ui/toolkit/JpegImage.h"
#include "ui/toolkit/WebLabel.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <ostream>

namespace {

// Keeps the order of the rows, so comparing the result checks contents, order and count at once;
// an empty list gives an empty QStringList.
QStringList Entries(const QListWidget* list) {
    QStringList entries;
    for (int i = 0; i < list->count(); ++i) {
        entries << list->item(i)->text();
    }
    return entries;
}

// The click goes to the viewport because an item view receives its mouse input there, and
// visualItemRect answers in viewport coordinates. The row must exist, since item() returns null
// outside the list.
void ClickEntry(QListWidget* list, int row) {
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(list->item(row)).center());
}

// Drops the spell list's entry of that text on the first slot, as the drag would end.
void DropSpell(TfrmVMMagic& magic, const QString& spell) {
    // The search covers only the entries now listed, so the right level must have been clicked
    // first. A failed ASSERT here leaves just this helper; the calling test carries on with its
    // own checks.
    const auto found = magic.lstMagicTypes->findItems(spell, Qt::MatchExactly);
    ASSERT_FALSE(found.isEmpty()) << spell.toStdString();
    // The drop handler gets no spell as an argument, only the source list and a position, so the
    // spell has to be made current before the call.
    magic.lstMagicTypes->setCurrentItem(found.first());
    magic.FlatEdit1DragDrop(magic.lstMagicTypes, 5, 5);
}

// Shows a side window modally, runs the steps while it is up, and closes it with its button.
void WhileShown(QDialog& window, QAbstractButton* close, const std::function<void()>& steps) {
    // exec() blocks until the window closes, so the steps are queued first and run from the
    // window's own event loop. The captures by reference stay valid because this function is still
    // waiting in exec() when they are used. The click on the close button is what lets exec()
    // return.
    QTimer::singleShot(0, &window, [&] {
        steps();
        QTest::mouseClick(close, Qt::LeftButton);
    });
    window.exec();
}

// The third level is row 2, so these are entries 8 * 2 = 16 to 23 of the window's spell names, in
// table order.
const QStringList Level3{"Fire2", "Ice2", "Bolt2", "Cure2", "Exit", "Wash", "Ramuh", "None"};

} // namespace

TEST(MagicWindow, ControlsAtTheirPlacesInTheirOrder) {
    Editor editor;
    TfrmVMMagic& magic = *editor.magic();
    EXPECT_EQ(magic.windowTitle(), "Magic");
    EXPECT_EQ(magic.size(), QSize(590, 209));
    // Equal minimum and maximum sizes mean the user cannot resize the window.
    EXPECT_EQ(magic.minimumSize(), magic.maximumSize());
    // One row for each control: it is looked up by object name, and an empty caption means that it
    // must show no text.
    struct Place {
        const char* name;
        QRect geometry;
        const char* caption;
    };
    const Place places[] = {
        {"lstMagics", {8, 8, 121, 164}, ""},
        {"cbCharacter", {136, 8, 97, 21}, "Character 1"},
        {"lblMagicSlot1", {248, 8, 61, 13}, "Magic Slot 1:"},
        {"lblMagicSlot2", {248, 32, 61, 13}, "Magic Slot 2:"},
        {"lblMagicSlot3", {248, 56, 61, 13}, "Magic Slot 3:"},
        {"FlatEdit1", {320, 8, 121, 19}, ""},
        {"FlatEdit2", {320, 32, 121, 19}, ""},
        {"FlatEdit3", {320, 56, 121, 19}, ""},
        {"lstMagicTypes", {448, 8, 137, 169}, ""},
        {"cmdSaveChanges", {120, 176, 105, 25}, "Save Changes"},
        {"cmdClose", {304, 175, 105, 25}, "Close"},
    };
    for (const Place& p : places) {
        QWidget* control = magic.findChild<QWidget*>(QString::fromLatin1(p.name));
        ASSERT_NE(control, nullptr) << p.name;
        EXPECT_TRUE(AtDesignedPlace(control, p.geometry)) << p.name;
        QString caption;
        // Each kind of control keeps its text behind a different accessor, so the cast picks the
        // right one. The two list widgets match no branch and leave the caption empty, as their
        // rows in the table expect.
        if (auto* label = qobject_cast<QLabel*>(control)) {
            caption = label->text();
        } else if (auto* button = qobject_cast<QAbstractButton*>(control)) {
            caption = button->text();
        } else if (auto* box = qobject_cast<QComboBox*>(control)) {
            caption = box->currentText();
        } else if (auto* edit = qobject_cast<QLineEdit*>(control)) {
            caption = edit->text();
        }
        EXPECT_EQ(caption, QString::fromLatin1(p.caption)) << p.name;
    }
    EXPECT_EQ(Entries(magic.lstMagics),
              QStringList({"Level 1 Magic", "Level 2 Magic", "Level 3 Magic", "Level 4 Magic",
                           "Level 5 Magic", "Level 6 Magic", "Level 7 Magic", "Level 8 Magic"}));
    // Nothing is chosen at the start, which is why the spell list below must still be empty.
    EXPECT_TRUE(magic.lstMagics->selectedItems().isEmpty());
    EXPECT_EQ(magic.cbCharacter->count(), 4);
    EXPECT_FALSE(magic.cbCharacter->isEditable()) << "pick only";
    EXPECT_TRUE(magic.lstMagicTypes->count() == 0);
    for (TFlatEdit* slot : {magic.FlatEdit1, magic.FlatEdit2, magic.FlatEdit3}) {
        EXPECT_TRUE(slot->isReadOnly());
    }
    magic.show();
    // The walk starts and ends at the same button, so it proves a closed loop of eight controls.
    // The read-only slots are part of it.
    EXPECT_EQ(TabWalk(magic.cmdSaveChanges),
              QStringList({"cmdSaveChanges", "cmdClose", "lstMagics", "cbCharacter", "FlatEdit1",
                           "FlatEdit2", "FlatEdit3", "lstMagicTypes", "cmdSaveChanges"}));
    // Index 5 lies in the first level, as its sixth spell, because each level takes eight
    // consecutive names.
    EXPECT_EQ(magic.magicNames()[5], "Sight");
}

TEST(MagicWindow, ClickingALevelListsItsSpells) {
    Editor editor;
    TfrmVMMagic& magic = *editor.magic();
    magic.show();
    // Calls the handler directly, since a real click on an entry would also select it.
    magic.lstMagicsClick();
    EXPECT_EQ(magic.lstMagicTypes->count(), 0) << "no level selected: nothing changes";
    ClickEntry(magic.lstMagics, 2);
    EXPECT_EQ(Entries(magic.lstMagicTypes), Level3);
    // The second level must replace the first one's entries, not follow them: the list holds eight
    // names again, not sixteen.
    ClickEntry(magic.lstMagics, 5);
    EXPECT_EQ(Entries(magic.lstMagicTypes),
              QStringList({"Fire3", "Bio", "Warp", "Aero2", "Soft", "Haste", "Odin", "None"}));
}

TEST(MagicWindow, KeysAndClicksBesideTheEntriesKeepTheLevel) {
    Editor editor;
    TfrmVMMagic& magic = *editor.magic();
    magic.show();
    ClickEntry(magic.lstMagics, 2);
    magic.lstMagics->setFocus();
    // Down and End would normally move the selection of a list widget, here to row 3 and then to
    // row 7; the level list has to ignore both.
    QTest::keyClick(magic.lstMagics, Qt::Key_Down);
    QTest::keyClick(magic.lstMagics, Qt::Key_End);
    // With nothing selected, value(0) yields null and row() then gives -1, so a lost selection
    // fails the comparison instead of crashing the test.
    EXPECT_EQ(magic.lstMagics->row(magic.lstMagics->selectedItems().value(0)), 2);
    // This point is near the foot of the 164 pixel high list, below the last entry, so the press
    // hits no item.
    QTest::mouseClick(magic.lstMagics->viewport(), Qt::LeftButton, {}, QPoint(60, 158));
    EXPECT_EQ(magic.lstMagics->row(magic.lstMagics->selectedItems().value(0)), 2);
    EXPECT_EQ(Entries(magic.lstMagicTypes), Level3);
}

// What the user does to the level list after choosing level 3, and the level it shows after.
struct LevelGesture {
    const char* name;
    // Runs with row 2 selected and the list focused, so key gestures start from that entry.
    std::function<void(QListWidget* list)> gesture;
    int level; // 0-based row that stays or becomes selected
};

// GoogleTest finds this overload by argument type and prints the name in its messages instead of
// the raw bytes of the struct. It has to stay in the same namespace as LevelGesture.
void PrintTo(const LevelGesture& c, std::ostream* out) {
    *out << c.name;
}

// Each gesture is one that a standard list widget could answer by moving or clearing its
// selection. Typed letters, for instance, start its keyboard search, and "Level 6" would lead to
// row 5. A level of 2 means the gesture had no effect.
const LevelGesture LevelGestures[] = {
    {"right_click_on_another_entry",
     [](QListWidget* list) {
         QTest::mouseClick(list->viewport(), Qt::RightButton, {},
                           list->visualItemRect(list->item(5)).center());
     },
     2},
    {"middle_click_on_another_entry",
     [](QListWidget* list) {
         QTest::mouseClick(list->viewport(), Qt::MiddleButton, {},
                           list->visualItemRect(list->item(5)).center());
     },
     2},
    {"typed_letters", [](QListWidget* list) { QTest::keyClicks(list, "Level 6"); }, 2},
    {"ctrl_space",
     [](QListWidget* list) { QTest::keyClick(list, Qt::Key_Space, Qt::ControlModifier); }, 2},
    {"ctrl_click_on_the_selected_entry",
     [](QListWidget* list) {
         // In a list with single selection, a Ctrl click on the selected entry normally deselects
         // it, which would leave spells listed with no level chosen.
         QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier,
                           list->visualItemRect(list->item(2)).center());
     },
     2},
    {"press_beside_the_entries_and_drag_onto_one",
     [](QListWidget* list) {
         QTest::mousePress(list->viewport(), Qt::LeftButton, {}, QPoint(60, 158));
         // The move is built by hand so that it looks like a drag: no button caused it, but the
         // left one is held. Both positions describe the centre of row 5, first in the viewport
         // and then on the screen.
         QMouseEvent move(
             QEvent::MouseMove, list->visualItemRect(list->item(5)).center(),
             list->viewport()->mapToGlobal(list->visualItemRect(list->item(5)).center()),
             Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
         QApplication::sendEvent(list->viewport(), &move);
         QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, QPoint(60, 158));
     },
     2},
    {"ctrl_click_on_another_entry_chooses_it",
     [](QListWidget* list) {
         // The one gesture in the table that changes the level: Ctrl makes no difference when a
         // left click lands on an entry that is not selected.
         QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier,
                           list->visualItemRect(list->item(5)).center());
     },
     5},
};

class LevelList : public ::testing::TestWithParam<LevelGesture> {};

// Only a left press on an entry changes the level, and the spell list always shows the level
// selected, so that a drop takes a spell of that level.
TEST_P(LevelList, ShowsTheSelectedLevelAfter) {
    Editor editor;
    TfrmVMMagic& magic = *editor.magic();
    magic.show();
    // A widget gets the keyboard focus only in the active window, so this must come before
    // setFocus().
    QApplication::setActiveWindow(&magic);
    ClickEntry(magic.lstMagics, 2);
    magic.lstMagics->setFocus();
    GetParam().gesture(magic.lstMagics);
    const QList<QListWidgetItem*> selected = magic.lstMagics->selectedItems();
    // Stops the test when the selection is empty, because first() may not be called on an empty
    // list.
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(magic.lstMagics->row(selected.first()), GetParam().level);
    QStringList names;
    for (int i = 0; i < 8; ++i) {
        // The expected names come from the window's own table, eight to a level: level row 2 reads
        // indices 16 to 23, and row 5 reads 40 to 47.
        names << magic.magicNames()[static_cast<std::size_t>(8 * GetParam().level + i)];
    }
    EXPECT_EQ(Entries(magic.lstMagicTypes), names);
}

// The gesture's name becomes part of the test's name, so it must be unique in the table and use
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(MagicWindow, LevelList, ::testing::ValuesIn(LevelGestures),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(MagicWindow, ADroppedSpellFillsTheFirstSlotAndLeavesTheList) {
    Editor editor;
    TfrmVMMagic& magic = *editor.magic();
    magic.show();
    ClickEntry(magic.lstMagics, 2);
    // A drop moves the spell: the slot takes its name and the list shrinks from eight entries to
    // seven.
    DropSpell(magic, "Cure2");
    EXPECT_EQ(magic.FlatEdit1->text(), "Cure2");
    EXPECT_EQ(Entries(magic.lstMagicTypes),
              QStringList({"Fire2", "Ice2", "Bolt2", "Exit", "Wash", "Ramuh", "None"}));
    // Replacing a spell returns the old one to its own place, not to the end: Cure2 reappears
    // between Bolt2 and Wash while Exit goes.
    DropSpell(magic, "Exit");
    EXPECT_EQ(magic.FlatEdit1->text(), "Exit");
    EXPECT_EQ(Entries(magic.lstMagicTypes),
              QStringList({"Fire2", "Ice2", "Bolt2", "Cure2", "Wash", "Ramuh", "None"}))
        << "the first spell comes back";
    // "None" is treated like any other entry. It fills the slot as text and leaves the list, and
    // Exit comes back.
    DropSpell(magic, "None");
    EXPECT_EQ(magic.FlatEdit1->text(), "None");
    EXPECT_EQ(Entries(magic.lstMagicTypes),
              QStringList({"Fire2", "Ice2", "Bolt2", "Cure2", "Exit", "Wash", "Ramuh"}));
    ClickEntry(magic.lstMagics, 2);
    EXPECT_EQ(Entries(magic.lstMagicTypes), Level3) << "a level click refills all eight";
    // The refill touches only the list, so the slot keeps its text and "None" now stands in both.
    EXPECT_EQ(magic.FlatEdit1->text(), "None");
    EXPECT_TRUE(TakeShown().isEmpty());
}

TEST(MagicWindow, OnlyADragFromTheSpellListEndsOnTheFirstSlot) {
    Editor editor;
    TfrmVMMagic& magic = *editor.magic();
    magic.show();
    ClickEntry(magic.lstMagics, 0);
    // Starts as true and is reused for both calls, so the second check proves that the handler
    // itself writes false for a foreign source.
    bool accept = true;
    magic.FlatEdit1DragOver(magic.lstMagicTypes, 1, 1, accept);
    EXPECT_TRUE(accept);
    magic.FlatEdit1DragOver(magic.lstMagics, 1, 1, accept);
    EXPECT_FALSE(accept);
    // A spell is current here, so the slot stays empty because of the wrong source and not for
    // want of a selection.
    magic.lstMagicTypes->setCurrentRow(1);
    magic.FlatEdit1DragDrop(magic.lstMagics, 1, 1);
    EXPECT_TRUE(magic.FlatEdit1->text().isEmpty()) << "another source drops nothing";

    // Slots 2 and 3 take no drop at all; slot 1 none that the spell list did not start.
    QMimeData data;
    // Plain text is what an ordinary line edit would accept and insert, which makes it the right
    // probe for a slot that must refuse it.
    data.setText("Ice");
    for (TFlatEdit* slot : {magic.FlatEdit1, magic.FlatEdit2, magic.FlatEdit3}) {
        // sendEvent() delivers straight to the widget and does not consult acceptDrops(), so the
        // check below combines the two: a drag could end here only if the event is accepted and
        // the slot takes drops.
        QDragEnterEvent enter(QPoint(5, 5), Qt::MoveAction | Qt::CopyAction, &data, Qt::LeftButton,
                              Qt::NoModifier);
        QApplication::sendEvent(slot, &enter);
        EXPECT_FALSE(enter.isAccepted() && slot->acceptDrops()) << slot->objectName().toStdString();
        // Sent even though the drag was not accepted, to show that a drop arriving anyway inserts
        // no text.
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(slot, &drop);
        EXPECT_TRUE(slot->text().isEmpty()) << slot->objectName().toStdString();
    }
    EXPECT_TRUE(magic.FlatEdit1->acceptDrops());
    EXPECT_FALSE(magic.FlatEdit2->acceptDrops());
    EXPECT_FALSE(magic.FlatEdit3->acceptDrops());
    EXPECT_TRUE(magic.lstMagicTypes->dragEnabled());
}

TEST(MagicWindow, ADropWithoutASelectedSpellFailsAndKeepsTheSlot) {
    Editor editor;
    TfrmVMMagic& magic = *editor.magic();
    // No level has been clicked, so the spell list is empty and has no current entry. The slot is
    // given a text first, so that the check after the exception can show it was not overwritten.
    magic.FlatEdit1->setText("Fire");
    EXPECT_THROW(magic.FlatEdit1DragDrop(magic.lstMagicTypes, 1, 1), EListError);
    EXPECT_EQ(magic.FlatEdit1->text(), "Fire");
}

TEST(MagicWindow, SlotsRefuseTypingAndTheRestDoesNothing) {
    Editor editor;
    TfrmVMMagic& magic = *editor.magic();
    magic.show();
    magic.FlatEdit2->setFocus();
    QTest::keyClicks(magic.FlatEdit2, "Holy");
    EXPECT_TRUE(magic.FlatEdit2->text().isEmpty());
    // Neither another character nor the save button may close the window or fill the spell list.
    magic.cbCharacter->setCurrentIndex(2);
    QTest::mouseClick(magic.cmdSaveChanges, Qt::LeftButton);
    EXPECT_TRUE(magic.isVisible());
    EXPECT_TRUE(magic.lstMagicTypes->count() == 0);
    EXPECT_TRUE(TakeShown().isEmpty());
}

TEST(MagicWindow, KeepsItsStateAndPlaceForTheNextShowing) {
    Editor editor;
    TfrmVMMagic& magic = *editor.magic();
    QPoint firstPlace;
    // The same window object is shown twice, so closing it must only hide it; everything set in
    // the first showing is compared in the second.
    WhileShown(magic, magic.cmdClose, [&] {
        // The limit applies to the horizontal and vertical offsets added together: 2 and 2 pass, 3
        // and 2 do not. It leaves room for rounding when the sizes are halved.
        EXPECT_LE(
            (magic.geometry().center() - editor.window().geometry().center()).manhattanLength(), 4)
            << "centred on the main window";
        ClickEntry(magic.lstMagics, 4);
        DropSpell(magic, "Life");
        magic.cbCharacter->setCurrentIndex(2);
        // Moves the window off its centred position, so that the second showing can tell a kept
        // place from a new centring.
        magic.move(magic.pos() + QPoint(40, 30));
        firstPlace = magic.pos();
    });
    EXPECT_FALSE(magic.isVisible());
    WhileShown(magic, magic.cmdClose, [&] {
        EXPECT_EQ(magic.pos(), firstPlace);
        EXPECT_EQ(magic.FlatEdit1->text(), "Life");
        EXPECT_EQ(magic.cbCharacter->currentIndex(), 2);
        EXPECT_EQ(magic.lstMagics->row(magic.lstMagics->selectedItems().value(0)), 4);
        // Life is still missing from the fifth level because it sits in the slot: reopening does
        // not refill the list.
        EXPECT_EQ(Entries(magic.lstMagicTypes),
                  QStringList({"Bolt3", "Kill", "Erase", "Cure3", "Safe", "Titan", "None"}));
    });
}

TEST(AboutWindow, ShowsTheTitleTheDescriptionAndTheLinks) {
    Editor editor;
    TfrmAboutNESticleNEStenRocknes& about = *editor.about();
    EXPECT_EQ(about.windowTitle(), "About");
    EXPECT_EQ(about.findChild<QWidget*>("clientArea")->size(), QSize(313, 256));
    EXPECT_EQ(about.minimumSize(), about.maximumSize());
    // Without an icon there are no sizes, and value(0) gives an invalid size that fails the
    // comparison.
    EXPECT_EQ(about.windowIcon().availableSizes().value(0), QSize(16, 16));
    EXPECT_EQ(about.lblName->text(), "Velmora Vazode");
    EXPECT_EQ(about.lblName->pos(), QPoint(8, 56));
    EXPECT_EQ(about.Label1->geometry(), QRect(8, 80, 297, 81));
    EXPECT_TRUE(about.Label1->wordWrap());
    // Paragraphs are separated by an empty line with CRLF ends, while a single CRLF is a break
    // inside one, as in the last paragraph.
    const QStringList paragraphs = about.Label1->text().split("\r\n\r\n");
    ASSERT_EQ(paragraphs.size(), 3);
    EXPECT_EQ(paragraphs[1], "This editor is for NESten, Rocknes, and NESticle Save States.");
    EXPECT_EQ(paragraphs[2], "I made this about box on 4/10/2001. I was pretty bored,\r\n"
                             "so I decided to change my boring about boxes.");
    EXPECT_EQ(about.WebLabel1->geometry(), QRect(64, 168, 193, 26));
    EXPECT_EQ(about.WebLabel2->geometry(), QRect(56, 200, 209, 17));
    EXPECT_TRUE(about.WebLabel1->text().startsWith("Visit my site for more save state editors "));
    EXPECT_TRUE(about.WebLabel1->text().endsWith(about.WebLabel1->site()));
    // Cuts the leading words off the visible text, so the address shown must be exactly the one
    // the link mails to.
    EXPECT_EQ(about.WebLabel2->site(),
              "mailto:" + about.WebLabel2->text().mid(QString("Or email me at: ").size()));
    for (TWebLabel* link : {about.WebLabel1, about.WebLabel2}) {
        EXPECT_EQ(link->toolTip(), link->text());
        // A web address has a host and a mailto address has none, so both sides are false for the
        // first label and true for the second.
        EXPECT_EQ(QUrl(link->site()).host(QUrl::FullyDecoded).isEmpty(),
                  link->site().startsWith("mailto:"));
        EXPECT_TRUE(link->text().contains("example.com")) << "a reserved domain";
        EXPECT_EQ(link->cursor().shape(), Qt::PointingHandCursor);
        EXPECT_EQ(link->currentColor(), QColor(Qt::blue));
    }
    EXPECT_EQ(about.cmdClose->text(), "OK");
    EXPECT_EQ(about.cmdClose->geometry(), QRect(0, 222, 313, 33));
    // The focus chain also holds widgets that take no focus, such as plain containers, so these
    // are skipped until the first one that Tab could reach.
    QWidget* first = about.nextInFocusChain();
    while (first->focusPolicy() == Qt::NoFocus) {
        first = first->nextInFocusChain();
    }
    EXPECT_EQ(first, about.cmdClose) << "OK is first in the tab order";
    TRxGradientCaption* caption = about.RxGradientCaption1;
    EXPECT_EQ(caption->formCaption(), "About");
    EXPECT_EQ(caption->colorAt(0), QColor(255, 0, 0));
    EXPECT_EQ(caption->gradientSteps(), 128);
    EXPECT_TRUE(caption->captionFont().bold());
    EXPECT_EQ(caption->captionFont().pixelSize(), 11);
}

TEST(AboutWindow, TheBannerIsABaselineJpegDecodedByLibjpeg) {
    QFile file(":/about/banner.jpg");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray jpeg = file.readAll();
    // A JPEG opens with the two-byte start marker, here followed by the APP0 marker. The
    // identifier comes after APP0's two-byte length, hence offset 2 + 2 + 2 = 6. Its length of 5
    // is given explicitly because the closing zero belongs to it.
    EXPECT_TRUE(jpeg.startsWith("\xFF\xD8\xFF\xE0"));
    EXPECT_EQ(jpeg.mid(6, 5), QByteArray("JFIF\0", 5));
    // indexOf() returns -1 when the marker is missing, and the assertion then stops the test
    // before the offsets below are read.
    const qsizetype frame = jpeg.indexOf("\xFF\xC0"); // baseline
    ASSERT_GT(frame, 0);
    // After the marker and the length, two bytes each, comes the sample precision at offset 4.
    // Height and width take offsets 5 to 8, which puts the component count at 9.
    EXPECT_EQ(jpeg.at(frame + 4), 8) << "8-bit samples";
    EXPECT_EQ(jpeg.at(frame + 9), 3) << "three components";
    const QImage banner = DecodeJpeg(jpeg);
    EXPECT_EQ(banner.size(), QSize(313, 48));
    Editor editor;
    EXPECT_EQ(editor.about()->Image1->pixmap().size(), QSize(313, 48));
    EXPECT_EQ(editor.about()->Image1->geometry(), QRect(0, 0, 313, 48));
}

TEST(AboutWindow, APictureThatDoesNotDecodeLeavesTheBannerEmpty) {
    Editor editor;
    QFile file(":/about/banner.jpg");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray good = file.readAll();
    QByteArray scrambled = good;
    // Leaves the first 20 bytes alone, so the data still begins like a JPEG and the failure comes
    // from within the decoding.
    for (qsizetype i = 20; i < 200; ++i) {
        scrambled[i] = static_cast<char>(0xFF);
    }
    // The cases go progressively deeper: no data, a wrong start, a right start with nonsense after
    // it, and a real file with a ruined stretch.
    for (const QByteArray& bad : {QByteArray(), QByteArray("not a picture"),
                                  QByteArray("\xFF\xD8\xFF\xE0 garbage"), scrambled}) {
        EXPECT_TRUE(DecodeJpeg(bad).isNull());
        // A failed decode must clear the label; in the first round that removes the banner the
        // window had been showing.
        editor.about()->showBanner(bad);
        EXPECT_TRUE(editor.about()->Image1->pixmap().isNull());
    }
    // What a half file shows is left open here; the check covers only the rest of the window.
    editor.about()->showBanner(good.left(good.size() / 2));
    EXPECT_EQ(editor.about()->lblName->text(), "Velmora Vazode") << "the window still works";
    // An earlier failure must not stick: the next good picture appears at full size.
    editor.about()->showBanner(good);
    EXPECT_EQ(editor.about()->Image1->pixmap().size(), QSize(313, 48));
}

TEST(AboutWindow, OkClosesItAndItLooksTheSameNextTime) {
    Editor editor;
    TfrmAboutNESticleNEStenRocknes& about = *editor.about();
    QString shownTitle;
    WhileShown(about, about.cmdClose, [&] { shownTitle = about.lblName->text(); });
    EXPECT_FALSE(about.isVisible());
    WhileShown(about, about.cmdClose, [&] { EXPECT_EQ(about.lblName->text(), shownTitle); });
    EXPECT_EQ(shownTitle, "Velmora Vazode");
}

namespace {

// The opener is set on the class, so one spy serves all labels and two must not live at once. The
// installed function holds this object's address, so a spy must not be copied or moved, and the
// destructor removes the function before that address goes stale. Tests declare it before the
// Editor, so it outlives the windows.
struct OpenerSpy {
    QList<QUrl> asked;
    // Read at each click, not when the spy is built, so a test can still change it afterwards.
    bool answer = true;
    OpenerSpy() {
        TWebLabel::setOpener([this](const QUrl& url) {
            asked << url;
            return answer;
        });
    }
    ~OpenerSpy() { TWebLabel::setOpener(nullptr); }
};

// Sends the enter event directly, so the result does not depend on where the real pointer is. The
// event wants the position in the widget, in the window and on the screen; only the last is
// converted.
void Hover(QWidget* w) {
    QEnterEvent enter(QPointF(3, 3), QPointF(3, 3), w->mapToGlobal(QPointF(3, 3)));
    QApplication::sendEvent(w, &enter);
}

void Leave(QWidget* w) {
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(w, &leave);
}

} // namespace

TEST(WebLabel, ALeftClickOpensExactlyItsSiteWhereverTheButtonIsReleased) {
    OpenerSpy opener;
    Editor editor;
    editor.about()->show();
    TWebLabel* mail = editor.about()->WebLabel2;
    Hover(mail);
    EXPECT_EQ(mail->currentColor(), QColor(Qt::magenta));
    // Press and release are sent separately so that the pressed colour can be checked in between.
    QTest::mousePress(mail, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(mail->currentColor(), QColor(Qt::red));
    // The point is far outside the 209 by 17 label, yet the site must open, and only once.
    QTest::mouseRelease(mail, Qt::LeftButton, {}, QPoint(500, -40));
    ASSERT_EQ(opener.asked.size(), 1);
    EXPECT_EQ(opener.asked[0], QUrl(mail->site()));
    EXPECT_TRUE(opener.asked[0].toString().startsWith("mailto:"));
    EXPECT_EQ(mail->currentColor(), QColor(Qt::magenta)) << "hover colour until it is left";
    Leave(mail);
    EXPECT_EQ(mail->currentColor(), QColor(Qt::blue));

    // The spy keeps collecting, so this click must add the second entry.
    QTest::mouseClick(editor.about()->WebLabel1, Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_EQ(opener.asked.size(), 2);
    EXPECT_EQ(opener.asked[1], QUrl(editor.about()->WebLabel1->site()));
}

TEST(WebLabel, ARightClickDoesNothing) {
    OpenerSpy opener;
    Editor editor;
    editor.about()->show();
    TWebLabel* site = editor.about()->WebLabel1;
    QTest::mouseClick(site, Qt::RightButton, {}, QPoint(5, 5));
    EXPECT_TRUE(opener.asked.isEmpty());
    // No enter event was sent in this test, so the label should still have its resting colour.
    EXPECT_EQ(site->currentColor(), QColor(Qt::blue));
}

TEST(WebLabel, AnOpenerThatRefusesRaisesTheLoadFailureAndShowsNothing) {
    OpenerSpy opener;
    opener.answer = false;
    Editor editor;
    editor.about()->show();
    // The spy has to be connected before the click, as it records only signals emitted later.
    QSignalSpy failures(editor.about()->WebLabel1, &TWebLabel::loadFailed);
    QTest::mouseClick(editor.about()->WebLabel1, Qt::LeftButton, {}, QPoint(5, 5));
    // Guards the indexing below, which takes the first argument of the first signal.
    ASSERT_EQ(failures.size(), 1);
    EXPECT_EQ(failures[0][0].toString(), "Unable to load browser");
    EXPECT_TRUE(TakeShown().isEmpty());
    EXPECT_TRUE(editor.about()->isVisible());
}
