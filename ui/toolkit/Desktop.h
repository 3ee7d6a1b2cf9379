#pragma once

#include <QFont>
#include <QString>

class QApplication;

// Sets the application's title, style and font before any window is created.
void PrepareApplication(QApplication& application, const QString& title);

// Tahoma, 11 pixels: the font of every window. Registered from the Wine fonts where the system
// has no Tahoma of its own; the default sans-serif font stands in where neither exists.
QFont FormFont();
