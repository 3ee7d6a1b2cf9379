/*
 * Places a dialog over its owner from the show event, at the first showing only, and provides a
 * helper that recolours a form through its palette.
 */
#include "ui/toolkit/SideWindow.h"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>

TSideWindow::TSideWindow(QWidget* owner) : QDialog(owner) {}

void TSideWindow::showEvent(QShowEvent* event) {
    // QDialog positions the window itself here, so the move below must come after it.
    QDialog::showEvent(event);
    if (shownBefore_) {
        return;
    }
    shownBefore_ = true;
    if (const QWidget* owner = parentWidget()) {
        QPoint place = owner->geometry().center() - QPoint(width() / 2, height() / 2);
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            const QPoint corner = screen->availableGeometry().topLeft();
            // With the owner's centre at x 100 and a width of 400, x would be -100; it becomes the
            // corner's x instead.
            place = {std::max(place.x(), corner.x()), std::max(place.y(), corner.y())};
        }
        move(place);
    }
    // From now on Qt must not centre it again.
    setAttribute(Qt::WA_Moved, true);
}

void UseButtonFace(QWidget* form) {
    form->setAutoFillBackground(true);
    QPalette face = form->palette();
    face.setColor(QPalette::Window, face.color(QPalette::Button));
    form->setPalette(face);
}
