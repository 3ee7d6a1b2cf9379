/*
 * Paints the pictures at run time with QPainter on small pixmaps. Coordinates are pixels from the
 * top left corner, and later shapes cover earlier ones, so the order of the drawing calls matters.
 */
#include "ui/toolkit/Pictures.h"

#include <QPainter>
#include <QPainterPath>

QIcon EditorIcon() {
    QPixmap picture(32, 32);
    // A new pixmap's pixels are undefined until filled; what the shapes leave uncovered must be
    // transparent.
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    // A shield in the caption's blue with a silver blade across it.
    QPainterPath shield;
    shield.moveTo(4, 4);
    shield.lineTo(28, 4);
    shield.lineTo(28, 16);
    shield.quadTo(28, 26, 16, 30);
    shield.quadTo(4, 26, 4, 16);
    shield.closeSubpath();
    painter.fillPath(shield, QColor(48, 144, 207));
    painter.setPen(QPen(QColor(20, 60, 110), 1.5));
    // No brush is set, so this adds the outline alone and keeps the fill.
    painter.drawPath(shield);
    painter.setPen(QPen(QColor(235, 235, 240), 3, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(10, 24, 24, 8);
    painter.setPen(QPen(QColor(200, 160, 60), 3, Qt::SolidLine, Qt::RoundCap));
    // A short gold stroke across the blade near its lower end, at about (13, 21).
    painter.drawLine(9, 17, 15, 23);
    return QIcon(picture);
}

QPixmap PartyMemberImage(int n) {
    static const QColor Colors[] = {{200, 60, 50}, {60, 120, 200}, {70, 160, 80}, {190, 150, 40}};
    // Maps 1 to 4 to entries 0 to 3 and wraps other numbers into the table: 5 gives entry 0, and 0
    // gives entry 3.
    const QColor color = Colors[(n - 1) & 3];
    QPixmap picture(16, 16);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(color.darker(150));
    painter.setBrush(QColor(240, 205, 170));
    painter.drawEllipse(QRectF(5, 1, 6, 6));
    painter.setBrush(color);
    painter.drawRoundedRect(QRectF(3, 8, 10, 7), 2, 2);
    return picture;
}

QIcon AboutIcon() {
    QPixmap picture(16, 16);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(220, 40, 40));
    painter.setPen(QColor(120, 20, 20));
    painter.drawEllipse(QRectF(1, 1, 14, 14));
    painter.setPen(QPen(Qt::white, 2));
    painter.drawLine(8, 7, 8, 12);
    painter.drawPoint(8, 4);
    return QIcon(picture);
}
