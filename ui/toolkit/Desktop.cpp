#include "ui/toolkit/Desktop.h"

#include "ui/toolkit/FlatControls.h"

#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QLabel>
#include <QStyleFactory>

namespace {

const char* const WineFonts[] = {
    "/usr/share/wine/fonts/tahoma.ttf",
    "/usr/share/wine/fonts/tahomabd.ttf",
};

// Registered whenever Wine's files are there, without asking the font database first: listing
// every family the system has costs more at start-up than the whole main window.
void RegisterTahoma() {
    for (const char* path : WineFonts) {
        if (QFile::exists(QString::fromLatin1(path))) {
            QFontDatabase::addApplicationFont(QString::fromLatin1(path));
        }
    }
}

} // namespace

QFont FormFont() {
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(11);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

void PrepareApplication(QApplication& application, const QString& title) {
    // The application name is the title; no display name is set, because Qt would append it to
    // every window's caption.
    QApplication::setApplicationName(title);
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) {
        QApplication::setStyle(new FlatStyle(fusion));
    }
    RegisterTahoma();
    application.setFont(FormFont());
}

void PlaceLabel(QLabel* label, int left, int top, int height) {
    label->setGeometry(left, top, label->sizeHint().width(), height);
}
