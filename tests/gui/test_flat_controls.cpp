/*
 * Drives the two custom controls with synthetic keys, pastes and wheel turns inside a shown
 * window, then reads back text, modified flag or current entry. The limit tests share one small
 * window whose edit already has the focus. The rule they pin is that a limit binds what the user
 * enters, while text set by code may be longer. The combo tests guard the entry list and its index
 * against stray input.
 */
#include "ui/toolkit/FlatControls.h"

#include <QApplication>
#include <QClipboard>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

namespace {

struct LimitedEdit {
    QWidget window;
    TFlatEdit* edit = new TFlatEdit(&window);

    explicit LimitedEdit(int limit) {
        edit->setTypingLimit(limit);
        window.show();
        edit->setFocus();
    }
};

} // namespace

TEST(TypingLimit, BoundsWhatTheUserTypes) {
    LimitedEdit e(2);
    QTest::keyClicks(e.edit, "123");
    EXPECT_EQ(e.edit->text(), "12");
    EXPECT_TRUE(e.edit->isModified());
}

// The start text has eight digits against a limit of seven, so both sides of the limit are
// crossed: 8 refuses a key, 7 still refuses one, and 6 accepts one.
TEST(TypingLimit, KeepsLongerTextSetByCodeAndLetsTheUserOnlyShortenIt) {
    LimitedEdit e(7);
    e.edit->setText("16777215");
    EXPECT_EQ(e.edit->text(), "16777215");
    e.edit->end(false);
    QTest::keyClicks(e.edit, "9");
    EXPECT_EQ(e.edit->text(), "16777215") << "no eighth digit typed";
    EXPECT_FALSE(e.edit->isModified()) << "a refused key changes nothing";
    QTest::keyClick(e.edit, Qt::Key_Backspace);
    EXPECT_EQ(e.edit->text(), "1677721");
    QTest::keyClicks(e.edit, "5");
    EXPECT_EQ(e.edit->text(), "1677721") << "back at the limit";
    // Home and Delete leave "677721", six digits, so there is room for one more, and the "4" has
    // to land in front.
    QTest::keyClick(e.edit, Qt::Key_Home);
    QTest::keyClick(e.edit, Qt::Key_Delete);
    QTest::keyClicks(e.edit, "4");
    EXPECT_EQ(e.edit->text(), "4677721") << "typed where the cursor was";
}

TEST(TypingLimit, RefusesAPasteThatWouldGoBeyondIt) {
    LimitedEdit e(6);
    QTest::keyClicks(e.edit, "Ab");
    // Two letters plus these six make eight, over the limit of 6. The paste is refused whole, not
    // cut to the four letters that would fit.
    QApplication::clipboard()->setText("Cdefgh");
    QTest::keyClick(e.edit, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(e.edit->text(), "Ab");
    EXPECT_TRUE(e.edit->isModified()) << "the typed letters still count as an edit";
    QApplication::clipboard()->setText("Cd");
    QTest::keyClick(e.edit, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(e.edit->text(), "AbCd");
}

TEST(FlatComboBox, TypedTextNeverAddsAnEntry) {
    QWidget window;
    auto* box = new TFlatComboBox(&window);
    box->addItems({"Nothing", "Kaiser Claw", "Catclaw"});
    box->setCurrentIndex(2);
    window.show();
    box->setFocus();
    box->lineEdit()->selectAll();
    // An editable QComboBox by default appends unknown text on Return, which would make the count
    // 4 here.
    QTest::keyClicks(box->lineEdit(), "Excalibur");
    QTest::keyClick(box->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(box->count(), 3);
    EXPECT_EQ(box->currentIndex(), 2);
}

// A wheel turned while the pointer passes over a box must not change a value the next Save
// writes; once the user has put the focus on the box, the wheel turns its entries.
TEST(FlatComboBox, TheWheelTurnsEntriesOnlyWhileTheBoxHasTheFocus) {
    QWidget window;
    auto* other = new QLineEdit(&window);
    auto* box = new TFlatComboBox(&window);
    box->move(0, 40);
    box->addItems({"Nothing", "Kaiser Claw", "Catclaw", "Dragon Claw"});
    box->setCurrentIndex(1);
    window.show();
    // A widget reports focus only in the active window, so hasFocus() below depends on this call.
    QApplication::setActiveWindow(&window);
    other->setFocus();
    const auto turn = [box](QWidget* target) {
        const QPointF at(5, 5);
        // One notch downwards, sent straight to the target, so the real pointer position plays no
        // part. The turns share the box, so an index moved by an earlier turn would carry over
        // into the later checks.
        QWheelEvent wheel(at, target->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(target, &wheel);
        return box->currentIndex();
    };
    EXPECT_EQ(box->focusPolicy(), Qt::StrongFocus);
    EXPECT_EQ(turn(box), 1);
    EXPECT_EQ(turn(box->lineEdit()), 1) << "over its text part";
    box->setFocus();
    ASSERT_TRUE(box->hasFocus());
    EXPECT_EQ(turn(box), 2);
}
