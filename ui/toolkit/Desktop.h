#pragma once

#include <QFont>
#include <QString>

class QApplication;
class QLabel;

// Sets the application's title, style and font before any window is created.
void PrepareApplication(QApplication& application, const QString& title);

// Tahoma, 11 pixels: the font of every window. Registered from the Wine fonts where the system
// has no Tahoma of its own; the default sans-serif font stands in where neither exists.
QFont FormFont();

// Places a label at left and top, as wide as its text, so that no glyph is cut: labels size
// themselves to their caption. The height is the one given.
void PlaceLabel(QLabel* label, int left, int top, int height);
