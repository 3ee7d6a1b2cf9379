/*
 * Checks the editor's main window against its design and its behaviour under keyboard and mouse.
 * Each test builds a fresh Editor, so nothing one test does to a window reaches the next. One
 * table describes page 1; helper functions derive from it the control names of the other three
 * pages and the keyboard order, and the layout and tab-walk tests compare the live window with the
 * result. Tests that need the pages to react load a save state first, because the pages start
 * disabled. The remaining tests send events or grab pixels and compare them with the colours,
 * positions and side windows expected.
 */
#include "EditorFixture.h"
#include "ui/toolkit/GradientCaption.h"
#include "ui/toolkit/SideWindow.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWindow>
#include <functional>
#include <gtest/gtest.h>

using namespace fixtures;

namespace {

// The controls of page 1 as the design lays them out: name, class, caption or text, place, size,
// typing limit and keyboard position (-1: not a tab stop of its own).
struct Expected {
    const char* name;
    const char* className;
    // For a combo box this is the text it shows before a file is loaded, so the equipment boxes
    // have "Nothing" here although no entry is selected.
    const char* caption;
    // The radio buttons' numbers fit inside the 145 by 57 group box that is their parent:
    // optFront1 at 8, 16 and optBack1 at 8, 32.
    int left, top, width, height;
    // Compared just for TFlatEdit controls; the 0 in the rows of other classes is a filler.
    int limit;
    // Describes page 1 alone, since the other pages have their own order. The values from 0 to 36
    // must each occur once, because ExpectedTabOrder uses them as indexes into a list of 37 names.
    int tabOrder;
};

// clang-format off
const Expected Page1[] = {
    {"lblName1", "QLabel", "Name:", 8, 8, 31, 13, 0, -1},
    {"txtName1", "TFlatEdit", "", 72, 8, 105, 19, 6, 20},
    {"cmdRestoreStatus1", "TFlatButton", "Restore Status", 216, 8, 145, 25, 0, 0},
    {"lblLevel1", "QLabel", "Level:", 8, 32, 29, 13, 0, -1},
    {"txtLevel1", "TFlatEdit", "", 72, 32, 105, 19, 2, 8},
    {"groRow1", "TFlatGroupBox", "Row:", 216, 40, 145, 57, 0, 11},
    {"lblJob1", "QLabel", "Job:", 8, 56, 21, 13, 0, -1},
    {"cbJobs1", "TFlatComboBox", "Onion Kid", 72, 56, 113, 21, 0, 9},
    {"lblHP1", "QLabel", "HP:", 8, 80, 17, 13, 0, -1},
    {"txtCurHP1", "TFlatEdit", "", 72, 80, 57, 19, 4, 7},
    {"lblSlash1", "QLabel", "/", 136, 80, 4, 13, 0, -1},
    {"txtMaxHP1", "TFlatEdit", "", 144, 80, 57, 19, 4, 1},
    {"lblSkill1", "QLabel", "Skill:", 8, 104, 21, 13, 0, -1},
    {"txtSkill1", "TFlatEdit", "", 72, 104, 50, 19, 2, 12},
    {"lblWeapons1", "QLabel", "Weapons:", 216, 104, 49, 13, 0, -1},
    {"lblStr1", "QLabel", "Strength:", 8, 128, 46, 13, 0, -1},
    {"txtStr1", "TFlatEdit", "", 72, 128, 50, 19, 2, 2},
    {"lblRHand1", "QLabel", "RHand:", 216, 128, 36, 13, 0, -1},
    {"cbRHand1", "TFlatComboBox", "Nothing", 264, 128, 145, 21, 0, 13},
    {"lblAgi1", "QLabel", "Agility:", 8, 152, 33, 13, 0, -1},
    {"txtAgi1", "TFlatEdit", "", 72, 152, 50, 19, 2, 3},
    {"lblRHandNum1", "QLabel", "Number:", 216, 152, 41, 13, 0, -1},
    {"txtRHandNum1", "TFlatEdit", "", 264, 152, 121, 19, 1, 19},
    {"lblVit1", "QLabel", "Vitality:", 8, 176, 36, 13, 0, -1},
    {"txtVit1", "TFlatEdit", "", 72, 176, 50, 19, 2, 4},
    {"lblLHand1", "QLabel", "LHand:", 216, 176, 34, 13, 0, -1},
    {"cbLHand1", "TFlatComboBox", "Nothing", 264, 176, 145, 21, 0, 14},
    {"lblSpi1", "QLabel", "Spirit:", 8, 200, 28, 13, 0, -1},
    {"txtSpi1", "TFlatEdit", "", 72, 200, 50, 19, 2, 5},
    {"lblLHandNum", "QLabel", "Number:", 216, 200, 41, 13, 0, -1},
    {"txtLHandNum1", "TFlatEdit", "", 264, 200, 121, 19, 1, 18},
    {"lblInt1", "QLabel", "Intelligence:", 8, 224, 59, 13, 0, -1},
    {"txtInt1", "TFlatEdit", "", 72, 224, 50, 19, 2, 10},
    {"lblHead1", "QLabel", "Head:", 216, 224, 29, 13, 0, -1},
    {"cbHead1", "TFlatComboBox", "Nothing", 264, 224, 145, 21, 0, 15},
    {"lblEXP1", "QLabel", "EXP:", 8, 248, 22, 13, 0, -1},
    {"txtEXP1", "TFlatEdit", "", 72, 248, 65, 19, 7, 6},
    {"lblBody1", "QLabel", "Body:", 216, 248, 28, 13, 0, -1},
    {"cbBody1", "TFlatComboBox", "Nothing", 264, 248, 145, 21, 0, 16},
    {"lblMisc1", "QLabel", "Misc:", 216, 272, 24, 13, 0, -1},
    {"cbMisc1", "TFlatComboBox", "Nothing", 264, 272, 145, 21, 0, 17},
    {"lblMagicHead1", "QLabel", "Magic:", 8, 296, 31, 13, 0, -1},
    {"lblLv11", "QLabel", "Lv. 1:", 8, 320, 28, 13, 0, -1},
    {"txtLV1CurMP1", "TFlatEdit", "", 48, 320, 41, 21, 2, 21},
    {"txtLV1MaxMP1", "TFlatEdit", "", 96, 320, 41, 21, 2, 22},
    {"lblLv41", "QLabel", "Lv. 4:", 144, 320, 28, 13, 0, -1},
    {"txtLV4CurMP1", "TFlatEdit", "", 176, 320, 41, 21, 2, 36},
    {"txtLV4MaxMP1", "TFlatEdit", "", 224, 320, 41, 21, 2, 31},
    {"lblLv71", "QLabel", "Lv. 7:", 280, 320, 28, 13, 0, -1},
    {"txtLV7CurMP1", "TFlatEdit", "", 320, 320, 41, 21, 2, 30},
    {"txtLV7MaxMP1", "TFlatEdit", "", 368, 320, 41, 21, 2, 27},
    {"lblLv21", "QLabel", "Lv. 2:", 8, 344, 28, 13, 0, -1},
    {"txtLV2CurMP1", "TFlatEdit", "", 48, 344, 41, 21, 2, 23},
    {"txtLV2MaxMP1", "TFlatEdit", "", 96, 344, 41, 21, 2, 24},
    {"lblLv51", "QLabel", "Lv. 5:", 144, 344, 28, 13, 0, -1},
    {"txtLV5CurMP1", "TFlatEdit", "", 176, 344, 41, 21, 2, 35},
    {"txtLV5MaxMP1", "TFlatEdit", "", 224, 344, 41, 21, 2, 32},
    {"lblLv81", "QLabel", "Lv. 8:", 280, 344, 28, 13, 0, -1},
    {"txtLV8CurMP1", "TFlatEdit", "", 320, 344, 41, 21, 2, 29},
    {"txtLV8MaxMP1", "TFlatEdit", "", 368, 344, 41, 21, 2, 28},
    {"txtLV6CurMP1", "TFlatEdit", "", 176, 367, 41, 21, 2, 34},
    {"txtLV6MaxMP1", "TFlatEdit", "", 224, 367, 41, 21, 2, 33},
    {"lblLv31", "QLabel", "Lv. 3:", 8, 368, 28, 13, 0, -1},
    {"txtLV3CurMP1", "TFlatEdit", "", 48, 368, 41, 21, 2, 26},
    {"txtLV3MaxMP1", "TFlatEdit", "", 96, 368, 41, 21, 2, 25},
    {"lblLv61", "QLabel", "Lv. 6:", 144, 368, 28, 13, 0, -1},
    {"optFront1", "TFlatRadioButton", "Front Row", 8, 16, 129, 17, 0, -1},
    {"optBack1", "TFlatRadioButton", "Back Row", 8, 32, 129, 17, 0, -1},
};
// clang-format on

// The name of a page-1 control on another page: the final 1 becomes the page number, but for the
// four labels that break the rule.
QString NameOnPage(const QString& page1Name, int page) {
    // Each list is indexed by page - 1 and begins with the page-1 name itself, so page 1 needs no
    // special case. The "slash" labels count 1, 3, 5, 7, and NameOnPage("lblVit1", 3) gives
    // "lblVitality3".
    static const QMap<QString, QStringList> exceptions{
        {"lblSlash1", {"lblSlash1", "lblSlash3", "lblSlash5", "lblSlash7"}},
        {"lblLHandNum", {"lblLHandNum", "lblLHandNum2", "lblLHandNum3", "lblLHandNum4"}},
        {"lblVit1", {"lblVit1", "lblVit2", "lblVitality3", "lblVit4"}},
        {"lblEXP1", {"lblEXP1", "lblEXP2", "lblEXP3", "lblExp"}},
    };
    if (exceptions.contains(page1Name)) {
        // Needs a page from 1 to 4; another number would index outside the four names.
        return exceptions[page1Name][page - 1];
    }
    // Drops just the last character, so a name ending in two digits keeps the first: "lblLv11" on
    // page 3 becomes "lblLv13". A name without a final digit would lose a letter here, which is
    // why "lblLHandNum" has to be among the exceptions.
    return page1Name.chopped(1) + QString::number(page);
}

// Appends the page number to each role and keeps the order given. A group box brings its radio
// buttons along: Names(2, {"groRow"}) gives groRow2, optFront2, optBack2.
QStringList Names(int page, std::initializer_list<const char*> roles) {
    QStringList names;
    for (const char* role : roles) {
        names << QString::fromLatin1(role) + QString::number(page);
        if (QLatin1String(role) == QLatin1String("groRow")) {
            names << QStringLiteral("optFront%1").arg(page)
                  << QStringLiteral("optBack%1").arg(page);
        }
    }
    return names;
}

// The keyboard order of a page as the design gives it, the radio buttons after their group.
QStringList ExpectedTabOrder(int page) {
    if (page == 1) {
        // One slot for each keyboard position from 0 to 36. A new tab stop in the table needs this
        // size raised, or its index falls outside the vector.
        QVector<QString> byNumber(37);
        for (const Expected& e : Page1) {
            if (e.tabOrder >= 0) {
                byNumber[e.tabOrder] = QString::fromLatin1(e.name);
            }
        }
        QStringList order;
        for (const QString& name : byNumber) {
            order << name;
            // The radio buttons carry -1 in the table and so have no slot; they are put in here,
            // straight after their group.
            if (name == "groRow1") {
                order << "optFront1"
                      << "optBack1";
            }
        }
        return order;
    }
    // The pages differ in their first eight stops. Page 4 starts at the name and level, while
    // pages 2 and 3 start at the maximum HP and end these eight with the name.
    QStringList order = page == 4 ? Names(page, {"txtName", "txtLevel", "txtCurHP", "txtStr",
                                                 "txtMaxHP", "txtAgi", "txtVit", "txtEXP"})
                                  : Names(page, {"txtMaxHP", "txtStr", "txtAgi", "txtVit", "txtEXP",
                                                 "txtCurHP", "txtLevel", "txtName"});
    // The other 29 roles follow in the same order on pages 2, 3 and 4. The magic fields do not
    // simply go from current to maximum: level 1 does, level 2 runs the other way, so the order
    // must be kept as written.
    order << Names(page,
                   {"cbJobs",      "txtSpi",      "txtInt",      "cmdRestoreStatus", "groRow",
                    "txtSkill",    "cbHead",      "cbBody",      "cbMisc",           "txtLHandNum",
                    "cbLHand",     "txtRHandNum", "cbRHand",     "txtLV1CurMP",      "txtLV1MaxMP",
                    "txtLV2MaxMP", "txtLV2CurMP", "txtLV3CurMP", "txtLV3MaxMP",      "txtLV4CurMP",
                    "txtLV5CurMP", "txtLV6CurMP", "txtLV6MaxMP", "txtLV5MaxMP",      "txtLV4MaxMP",
                    "txtLV7CurMP", "txtLV7MaxMP", "txtLV8MaxMP", "txtLV8CurMP"});
    return order;
}

} // namespace

// Walks the page-1 table once per page, translating each name, so the one table fixes class,
// place, text, limit and parent for all four pages.
TEST(MainWindow, EveryPageHoldsEveryControlNamedPlacedAndLimitedAsDesigned) {
    Editor editor;
    for (int page = 1; page <= 4; ++page) {
        QWidget* sheet = editor.window().tabCharacter[static_cast<std::size_t>(page - 1)];
        ASSERT_EQ(sheet->objectName(), QStringLiteral("tabCharacter%1").arg(page));
        for (const Expected& e : Page1) {
            const QString name = NameOnPage(QString::fromLatin1(e.name), page);
            // Adds the control's name to each failure below, which would otherwise show just the
            // table loop's line.
            SCOPED_TRACE(name.toStdString());
            QWidget* control = sheet->findChild<QWidget*>(name);
            // Stops the test here, since the checks that follow dereference the pointer.
            ASSERT_NE(control, nullptr) << "missing";
            EXPECT_STREQ(control->metaObject()->className(), e.className);
            EXPECT_TRUE(AtDesignedPlace(control, QRect(e.left, e.top, e.width, e.height)));
            EXPECT_EQ(CaptionOf(control), QString::fromLatin1(e.caption));
            // The cast gives null for labels, buttons and boxes, so they skip the typing limit.
            if (auto* edit = qobject_cast<TFlatEdit*>(control)) {
                EXPECT_EQ(edit->typingLimit(), e.limit);
            }
            // findChild searches at any depth and would find a radio button placed directly on the
            // page too. The parent check tells the two apart: "opt" controls belong to the row
            // group, the others to the page itself.
            const bool inGroup = QLatin1String(e.name).startsWith(QLatin1String("opt"));
            EXPECT_EQ(control->parentWidget()->objectName(),
                      inGroup ? QStringLiteral("groRow%1").arg(page) : sheet->objectName());
        }
    }
}

// The keyboard visits the tab bar, the page in front in its designed order, the button column,
// and comes back to the tab bar.
TEST(MainWindow, TheTabKeyWalksEachPageAndTheButtonColumnInTheirOrder) {
    TempDir dir;
    Editor editor;
    SaveStateImage image(SaveStateKind::NESticle);
    // The characters get alternating row values, 2 and 3, so the walk is made with differing row
    // data on neighbouring pages.
    image.set(1, Field::Row, 2).set(2, Field::Row, 3).set(3, Field::Row, 2).set(4, Field::Row, 3);
    // The load has to come before the walk: the page control is disabled until then, and a
    // disabled widget takes no keyboard focus.
    editor.load(image.writeTo(dir.file("a.st0")), SaveStateKind::NESticle);
    for (int page = 1; page <= 4; ++page) {
        // The list starts and ends with the tab bar; the second mention is what shows that the
        // walk closes its circle.
        QStringList expected{"tab bar"};
        // The row group takes no focus, and its two buttons are one stop, at the first of them,
        // whichever is selected (arrow keys move between them).
        for (const QString& name : ExpectedTabOrder(page)) {
            // Of the 39 names ExpectedTabOrder returns, the group and its second button drop out,
            // which leaves 37 stops on the page.
            if (!name.startsWith(QLatin1String("groRow")) && !name.startsWith("optBack")) {
                expected << name;
            }
        }
        // cmdEditMagic is missing from the column because it is hidden, and a hidden widget is no
        // tab stop.
        expected << "cmdSave"
                 << "cmdLoad"
                 << "cmdClose"
                 << "cmdMaxJobsList"
                 << "cmdMaxCapacity"
                 << "cmdMaxMoney"
                 << "cmdAbout"
                 << "tab bar";
        // The page must be brought to the front first, as the controls of the pages behind it are
        // hidden and would be passed over.
        editor.window().tabCharacters->setCurrentIndex(page - 1);
        // Joining the names into one string makes a failure print both complete walks side by side
        // instead of a single differing entry.
        EXPECT_EQ(TabWalk(editor.window().tabCharacters->tabBar()).join(" > ").toStdString(),
                  expected.join(" > ").toStdString())
            << "page " << page;
    }
}

// Looks at a window into which no file has been loaded, so these are the values the pages are
// built with.
TEST(MainWindow, ListsAndInitialValuesOfEveryPage) {
    Editor editor;
    for (int page = 1; page <= 4; ++page) {
        EXPECT_EQ(editor.window().tabCharacters->tabText(page - 1),
                  QStringLiteral("Character %1").arg(page));
        EXPECT_FALSE(editor.window().tabCharacters->tabIcon(page - 1).isNull());
        EXPECT_EQ(editor.box(page, "cbJobs")->count(), 22);
        EXPECT_EQ(editor.box(page, "cbJobs")->currentIndex(), 0);
        for (const char* role : {"cbRHand", "cbLHand", "cbHead", "cbBody", "cbMisc"}) {
            TFlatComboBox* box = editor.box(page, role);
            EXPECT_EQ(box->count(), 256) << role;
            // Index -1 together with the text "Nothing" means the text stands in the edit line
            // without an entry being chosen. That works because the box is editable; a box that is
            // not editable has an empty current text at index -1.
            EXPECT_EQ(box->currentIndex(), -1) << role;
            EXPECT_EQ(box->currentText(), "Nothing") << role;
            EXPECT_TRUE(box->isEditable());
            EXPECT_EQ(box->insertPolicy(), QComboBox::NoInsert);
            EXPECT_EQ(box->maxVisibleItems(), 8);
            // The popup is opened so that the row height is measured on the list as it is shown,
            // and closed again before the next box opens its own.
            box->showPopup();
            EXPECT_EQ(box->view()->sizeHintForRow(0), 13) << role;
            box->hidePopup();
        }
        EXPECT_TRUE(editor.radio(page, "optFront")->isChecked());
        EXPECT_FALSE(editor.radio(page, "optBack")->isChecked());
        EXPECT_TRUE(editor.text(page, "txtStr").isEmpty());
    }
    EXPECT_EQ(editor.window().tabCharacters->currentIndex(), 0);
    EXPECT_EQ(editor.window().tabCharacters->geometry(), QRect(0, 0, 425, 425));
}

TEST(MainWindow, ButtonColumn) {
    struct Button {
        const char* name;
        const char* caption;
        int top;
        // The state before a file is loaded.
        bool enabled;
        bool visible;
    };
    // The rows do not run from top to bottom: cmdMaxMoney at 152 stands above cmdMaxJobsList at
    // 176, and cmdAbout at 96 follows cmdClose. The place comes from the top value, not from the
    // position in this table.
    const Button column[] = {
        {"cmdSave", "Save", 24, false, true},
        {"cmdLoad", "Load", 48, true, true},
        {"cmdClose", "Close", 72, true, true},
        {"cmdMaxJobsList", "Max Jobs List", 176, false, true},
        {"cmdMaxCapacity", "Max Capacity", 200, false, true},
        {"cmdEditMagic", "Edit Magic", 224, false, false},
        {"cmdMaxMoney", "Max Money", 152, false, true},
        {"cmdAbout", "About", 96, true, true},
    };
    Editor editor;
    for (const Button& b : column) {
        auto* button = editor.window().findChild<TFlatButton*>(QString::fromLatin1(b.name));
        ASSERT_NE(button, nullptr) << b.name;
        EXPECT_EQ(button->text(), QString::fromLatin1(b.caption));
        // Left edge and size are common to the column. Neighbours are 24 pixels apart but 25 high,
        // so their borders share a line: Save covers rows 24 to 48 and Load begins at 48.
        EXPECT_EQ(button->geometry(), QRect(432, b.top, 105, 25)) << b.name;
        EXPECT_EQ(button->isEnabled(), b.enabled) << b.name;
        EXPECT_EQ(button->isVisible(), b.visible) << b.name;
    }
    // Their keyboard order is walked with the pages'.

    // Drawn flat: one border colour all round, the face in the focus colour while focused.
    TFlatButton* load = editor.window().cmdLoad;
    const QImage plain = load->grab().toImage();
    // Opposite corners are compared because a raised button would be light at the top left and
    // dark at the bottom right; a flat one has the same colour at both.
    EXPECT_EQ(plain.pixelColor(0, 0), QColor(160, 150, 131));
    EXPECT_EQ(plain.pixelColor(load->width() - 1, load->height() - 1), QColor(160, 150, 131));
    // Point 4, 4 lies inside the border, on the face. Checking first that it does not have the
    // focus colour makes the last comparison prove a change.
    EXPECT_NE(plain.pixelColor(4, 4), QColor(143, 183, 207));
    // hasFocus is true just for a widget in the active window, so the window is activated before
    // the button is given the focus.
    QApplication::setActiveWindow(&editor.window());
    load->setFocus();
    ASSERT_TRUE(load->hasFocus());
    EXPECT_EQ(load->grab().toImage().pixelColor(4, 4), QColor(143, 183, 207));
}

TEST(MainWindow, AtStartOnlyLoadCloseAndAboutCanBeUsed) {
    Editor editor;
    TfrmVelmora& w = editor.window();
    EXPECT_FALSE(w.tabCharacters->isEnabled());
    // In Qt a widget counts as disabled when an ancestor is, so disabling the page control is
    // enough to switch off what lies on its pages.
    EXPECT_FALSE(editor.edit(1, "txtStr")->isEnabled()) << "the pages do not react";
    EXPECT_FALSE(editor.control(1, "cmdRestoreStatus")->isEnabled());
    for (QWidget* off :
         {static_cast<QWidget*>(w.cmdSave), static_cast<QWidget*>(w.cmdMaxMoney),
          static_cast<QWidget*>(w.cmdMaxJobsList), static_cast<QWidget*>(w.cmdMaxCapacity)}) {
        EXPECT_FALSE(off->isEnabled()) << off->objectName().toStdString();
    }
    for (QWidget* on : {static_cast<QWidget*>(w.cmdLoad), static_cast<QWidget*>(w.cmdClose),
                        static_cast<QWidget*>(w.cmdAbout)}) {
        EXPECT_TRUE(on->isEnabled()) << on->objectName().toStdString();
    }
}

TEST(MainWindow, WindowSettings) {
    Editor editor;
    TfrmVelmora& w = editor.window();
    EXPECT_EQ(w.windowTitle(), "Velmora Vazode");
    // The title of the native window is checked besides the widget's own, because Qt can add the
    // application's display name to it on the way to the platform.
    EXPECT_EQ(w.windowHandle()->title(), "Velmora Vazode") << "nothing appended to the caption";
    QWidget* client = w.findChild<QWidget*>("clientArea");
    ASSERT_NE(client, nullptr);
    EXPECT_EQ(client->size(), QSize(541, 427));
    // Equal minimum and maximum sizes are what fix the size; neither number is prescribed here.
    EXPECT_EQ(w.minimumSize(), w.maximumSize()) << "the user cannot resize it";
    EXPECT_TRUE(w.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_FALSE(w.windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(w.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_FALSE(w.windowIcon().isNull());
    // value(0) gives an invalid size when the icon has no sizes, so that case fails the comparison
    // instead of reading past the list.
    EXPECT_EQ(w.windowIcon().availableSizes().value(0), QSize(32, 32));
    for (QWidget* control : w.tabCharacter[2]->findChildren<QWidget*>()) {
        EXPECT_EQ(control->font().family(), "Tahoma") << control->objectName().toStdString();
        // pixelSize is -1 for a font set in points, so this also requires the font to be set in
        // pixels, independent of the screen's resolution.
        EXPECT_EQ(control->font().pixelSize(), 11) << control->objectName().toStdString();
    }
}

TEST(MainWindow, TitleBarIsAGradientFromTheCaptionBlueWithABoldWhiteTitle) {
    Editor editor;
    TRxGradientCaption* caption = editor.window().RxGradientCaption1;
    EXPECT_EQ(caption->formCaption(), "Velmora Vazode");
    EXPECT_EQ(caption->gradientSteps(), 128);
    EXPECT_EQ(caption->colorAt(0), QColor(48, 144, 207));
    EXPECT_EQ(caption->endColor(), QColor(10, 36, 106)) << "the classic active caption";
    // The last column must reach the end colour exactly, without a remainder from dividing the
    // width into steps.
    EXPECT_EQ(caption->colorAt(caption->width() - 1), caption->endColor());
    EXPECT_TRUE(caption->captionFont().bold());
    EXPECT_EQ(caption->captionFont().pixelSize(), 13);
    EXPECT_EQ(caption->captionColor(), QColor(Qt::white));
    const QImage painted = caption->grab().toImage();
    // Row 0 must show the bare gradient in all but the last 30 columns, so nothing drawn on the
    // caption may reach up to it there. ASSERT ends the test at the first wrong column instead of
    // reporting hundreds.
    for (int x = 0; x < caption->width() - 30; ++x) {
        ASSERT_EQ(painted.pixelColor(x, 0), caption->colorAt(x)) << "column " << x;
    }
    // This is the first column the loop leaves out, looked at one row lower.
    const int nearTheEnd = caption->width() - 30;
    EXPECT_EQ(painted.pixelColor(nearTheEnd, 1), caption->colorAt(nearTheEnd));
    // Blue falls from 207 at the left to 106 at the right. A value under 120 means at least 88 of
    // those 101 levels have been covered by this column.
    EXPECT_LT(caption->colorAt(nearTheEnd).blue(), 120) << "a gradient that shows, not a flat bar";
    QStringList entries;
    for (QAction* action : caption->systemMenu()->actions()) {
        // Separators are actions too and would add empty entries to the list.
        if (!action->isSeparator()) {
            entries << action->text();
        }
    }
    EXPECT_EQ(entries, QStringList({"Restore an earlier version…", "Move", "Close"}));
}

// A frameless window on a light desktop would have no edge: one dark pixel goes all round.
TEST(MainWindow, AOnePixelOutlineGoesRoundTheWindow) {
    Editor editor;
    const QImage shot = editor.window().grab().toImage();
    const QColor outline(64, 64, 64);
    // Pixels count from 0, so the last column is the width less one; reading at the width itself
    // would be outside the image.
    const int right = shot.width() - 1;
    const int bottom = shot.height() - 1;
    for (const QPoint& edge :
         {QPoint(0, 0), QPoint(200, 0), QPoint(0, 100), QPoint(0, 300), QPoint(right, 100),
          QPoint(right, 300), QPoint(200, bottom), QPoint(500, bottom)}) {
        EXPECT_EQ(shot.pixelColor(edge), outline) << edge.x() << "," << edge.y();
    }
    // Point 1, 300 is the direct neighbour of 0, 300, checked above. An outline two pixels wide
    // would pass the loop and fail here.
    EXPECT_NE(shot.pixelColor(1, 300), outline) << "one pixel wide";
}

// Alt+Space opens the system menu, as on a framed window; it does not press the focused button.
TEST(MainWindow, AltSpaceOpensTheSystemMenu) {
    Editor editor;
    TfrmVelmora& w = editor.window();
    QApplication::setActiveWindow(&w);
    // Close has the focus because a wrong press would be plain to see: Space presses a focused
    // button, and this one would close the window.
    w.cmdClose->setFocus();
    ASSERT_TRUE(w.cmdClose->hasFocus());
    QTest::keyClick(w.cmdClose, Qt::Key_Space, Qt::AltModifier);
    EXPECT_TRUE(w.isVisible()) << "Close was not pressed";
    QMenu* menu = w.RxGradientCaption1->systemMenu();
    EXPECT_TRUE(menu->isVisible());
    // The menu is still open after the key click, so it is closed before the window goes away.
    menu->hide();
}

// The title bar's icon is the window's icon alone on the gradient, as a caption shows it: no
// button face under the mouse or while pressed (as while its menu is open), and no menu arrow.
TEST(MainWindow, TheTitleBarIconIsDrawnAloneInEveryState) {
    Editor editor;
    TfrmVelmora& w = editor.window();
    TRxGradientCaption* caption = w.RxGradientCaption1;
    auto* button = caption->findChild<QToolButton*>(QStringLiteral("systemMenuButton"));
    ASSERT_NE(button, nullptr);
    // The place is in the caption's coordinates, which serve both to look up the gradient and to
    // cut the button out of the grabbed caption.
    const QRect place = button->geometry();
    QImage alone(place.size(), QImage::Format_ARGB32_Premultiplied);
    {
        // The inner block ends the painter before the image is compared.
        QPainter painter(&alone);
        for (int x = 0; x < place.width(); ++x) {
            // The gradient runs over the whole caption, so column x of the button takes the colour
            // of column place.x() + x, not of x.
            painter.fillRect(x, 0, 1, place.height(), caption->colorAt(place.x() + x));
        }
        const QPixmap icon = w.windowIcon().pixmap(button->iconSize());
        painter.drawPixmap((place.width() - icon.width()) / 2, (place.height() - icon.height()) / 2,
                           icon);
    }
    const auto shown = [&] {
        // The caption is grabbed, not the button, so that the gradient behind the icon is in the
        // picture. Images of different formats never compare equal in Qt, hence the conversion.
        return caption->grab(place).toImage().convertToFormat(alone.format());
    };
    EXPECT_TRUE(shown() == alone) << "at rest";
    QEnterEvent enter(QPointF(3, 3), QPointF(3, 3), button->mapToGlobal(QPointF(3, 3)));
    QApplication::sendEvent(button, &enter);
    // Styles read the hover state from this attribute, so it is set along with the event.
    button->setAttribute(Qt::WA_UnderMouse, true);
    EXPECT_TRUE(shown() == alone) << "under the mouse";
    // setDown changes the look without emitting pressed or clicked, so nothing the button triggers
    // gets in the way of the picture. The mouse still counts as over the button, so both states
    // are combined here.
    button->setDown(true);
    EXPECT_TRUE(shown() == alone) << "pressed";
    button->setDown(false);
}

TEST(MainWindow, DraggingTheTitleBarMovesTheWindow) {
    Editor editor;
    TfrmVelmora& w = editor.window();
    w.move(100, 100);
    // Read back after the move and not assumed to be 100, 100, so the check depends on the shift
    // alone.
    const QPoint before = w.pos();
    TRxGradientCaption* caption = w.RxGradientCaption1;
    QTest::mousePress(caption, Qt::LeftButton, {}, QPoint(200, 10));
    QTest::mouseMove(caption, QPoint(230, 25));
    // The points are relative to the caption, which has already moved with the window when the
    // release arrives. The release must therefore add nothing: from 200, 10 to 230, 25 the shift
    // stays 30, 15.
    QTest::mouseRelease(caption, Qt::LeftButton, {}, QPoint(230, 25));
    EXPECT_EQ(w.pos(), before + QPoint(30, 15));
}

// An edit taken back is no edit: the pages show what was loaded.
TEST(MainWindow, CloseWithNoEditEndsWithoutAQuestion) {
    TempDir dir;
    Editor editor;
    editor.load(SaveStateImage(SaveStateKind::NESticle).writeTo(dir.file("a.st0")),
                SaveStateKind::NESticle);
    const QString loaded = editor.text(1, "txtStr");
    editor.edit(1, "txtStr")->setText("99");
    // Puts back the very text that was loaded. A flag that merely remembers that something changed
    // would still be set now and lead to a question on closing.
    editor.edit(1, "txtStr")->setText(loaded);
    editor.click(editor.window().cmdClose);
    EXPECT_FALSE(editor.window().isVisible());
    EXPECT_TRUE(TakeShown().isEmpty());
}

// The side windows are made when first shown, not at start: each button shows its own window
// modally, and the same window every time, never a second one.
TEST(MainWindow, AboutAndEditMagicMakeTheirWindowOnceAndShowItModally) {
    Editor editor;
    TfrmVelmora& w = editor.window();
    EXPECT_TRUE(w.findChildren<TSideWindow*>().isEmpty()) << "made at start";
    const struct {
        const char* name;
        std::function<void()> show;
    } sides[] = {
        {"frmAboutNESticleNEStenRocknes", [&] { editor.click(w.cmdAbout); }},
        {"frmVMMagic", [&] { w.cmdEditMagicClick(); }}, // its button is never shown
    };
    QList<TSideWindow*> made;
    for (const auto& side : sides) {
        QList<TSideWindow*> shown;
        // The second round shows whether the window is reused. The timer is set before side.show()
        // in each round, because showing modally does not return until the window is closed.
        for (int showing = 1; showing <= 2; ++showing) {
            // Closes whatever side window the click showed; exec shows it before this runs.
            QTimer::singleShot(0, &w, [&w, &shown] {
                for (TSideWindow* window : w.findChildren<TSideWindow*>()) {
                    // Side windows stay children of the main window after closing, so in the
                    // second case the first window is found again, hidden, and must be passed
                    // over.
                    if (window->isVisible()) {
                        EXPECT_TRUE(window->isModal()) << window->objectName().toStdString();
                        EXPECT_EQ(QApplication::activeModalWidget(), window);
                        shown << window;
                        // Ends the modal loop, which lets side.show() below return.
                        window->done(QDialog::Accepted);
                    }
                }
            });
            side.show();
        }
        // Both entries must exist before they are indexed; the count also fails if a showing
        // brought up no window or two.
        ASSERT_EQ(shown.size(), 2) << side.name;
        EXPECT_EQ(shown[0]->objectName(), side.name);
        EXPECT_EQ(shown[1], shown[0]) << side.name << " made again";
        EXPECT_FALSE(shown[0]->isVisible());
        made << shown[0];
        // After the first case the list holds one window and after the second two, so making both
        // at the first click would fail here.
        EXPECT_EQ(w.findChildren<TSideWindow*>(), made) << "only the windows shown are made";
    }
    EXPECT_EQ(editor.about(), made[0]);
    EXPECT_EQ(editor.magic(), made[1]);
}

namespace {

// Counts the pixels of the area that differ between two images; both must cover the area. QRect's
// right and bottom are the last pixels inside it (height 2 from top 0 gives bottom 1), so the
// loops include them.
int DifferingPixels(const QImage& a, const QImage& b, const QRect& area) {
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            count += a.pixel(x, y) != b.pixel(x, y) ? 1 : 0;
        }
    }
    return count;
}

} // namespace

// The page control highlights the tab under the mouse, and only that one.
TEST(MainWindow, TheTabUnderTheMouseIsHighlighted) {
    TempDir dir;
    Editor editor;
    editor.load(SaveStateImage(SaveStateKind::NESticle).writeTo(dir.file("a.st0")),
                SaveStateKind::NESticle);
    QTabBar* bar = editor.window().tabCharacters->tabBar();
    QWidget* away = editor.window().cmdLoad;
    // The pointer is moved off the bar before the first picture, as a tab already highlighted
    // would spoil the comparison.
    QTest::mouseMove(away);
    const QImage plain = bar->grab().toImage();
    const QRect third = bar->tabRect(2);
    QTest::mouseMove(bar, third.center());
    const QImage hovered = bar->grab().toImage();
    EXPECT_GT(DifferingPixels(plain, hovered, third), 0) << "the tab under the mouse";
    for (const int other : {0, 1, 3}) {
        EXPECT_EQ(DifferingPixels(plain, hovered, bar->tabRect(other)), 0) << "tab " << other;
    }
    QTest::mouseMove(away);
    // The whole bar is compared this time: once the mouse has left, no trace of the highlight may
    // remain.
    EXPECT_EQ(DifferingPixels(plain, bar->grab().toImage(), bar->rect()), 0);
}
