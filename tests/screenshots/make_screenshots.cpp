// Pictures of the three windows, to look at and to show: the main window with a party loaded, the
// magic window with a spell placed, the About window. Run on Qt's offscreen platform:
//
//     make_screenshots FOLDER

#include "fixtures/SampleParty.h"
#include "fixtures/SaveStateBuilder.h"
#include "ui/AboutNEStenRocknesNESticle.h"
#include "ui/VMMagic.h"
#include "ui/Velmora.h"
#include "ui/toolkit/Desktop.h"
#include "ui/toolkit/FlatControls.h"
#include "ui/toolkit/MessageBox.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QListWidget>
#include <QTest>
#include <cstdio>

namespace {

// The .png ending of the name selects the image format. A failed write is reported with its full
// path and returned as false, which main turns into exit code 1.
bool Save(QWidget& window, const QDir& folder, const char* name) {
    const QString path = folder.filePath(QString::fromLatin1(name));
    if (!window.grab().save(path)) {
        std::fprintf(stderr, "make_screenshots: cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char* argv[]) {
    // Qt picks its platform plugin while QApplication is constructed, so the variable has to be
    // set before that. A platform already named in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_screenshots FOLDER\n");
        return 2;
    }
    PrepareApplication(application, QStringLiteral("Velmora Vazode"));
    MessageBox::setAnswering(true);
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    QDir().mkpath(folder.path());

    const fixtures::TempDir dir;
    const QString state = QString::fromStdString(
        fixtures::SampleParty(SaveStateKind::Rocknes).writeTo(dir.file("party.rs0")));

    TfrmVelmora main;
    TfrmVMMagic* magic = &main.magicWindow();
    TfrmAboutNESticleNEStenRocknes* about = &main.aboutWindow();
    main.show();
    // The answer has to be in place before cmdLoadClick runs. It picks the third name filter,
    // index 2, and then the sample file written above.
    TOpenDialog::setNextResponder([&state](QFileDialog& dialog) {
        dialog.selectNameFilter(dialog.nameFilters().value(2));
        dialog.selectFile(state);
        return true;
    });
    main.cmdLoadClick();

    magic->show();
    QListWidget* levels = magic->lstMagics;
    // Item views take mouse events on their viewport, and visualItemRect gives viewport
    // coordinates. Item 2 is the third row.
    QTest::mouseClick(levels->viewport(), Qt::LeftButton, {},
                      levels->visualItemRect(levels->item(2)).center());
    magic->lstMagicTypes->setCurrentRow(3);
    magic->FlatEdit1DragDrop(magic->lstMagicTypes, 5, 5);
    about->show();

    // The && chain stops at the first picture that cannot be written, so later ones are not
    // attempted.
    const bool written = Save(main, folder, "main-window.png") &&
                         Save(*magic, folder, "magic-window.png") &&
                         Save(*about, folder, "about-window.png");
    // Checked after the saving, so the pictures are still there to look at when a window has
    // reported a failure.
    if (!MessageBox::takeShown().isEmpty()) {
        std::fprintf(stderr, "make_screenshots: the windows reported a failure\n");
        return 1;
    }
    return written ? 0 : 1;
}
