// Starts the editor: the title first, then the main window, then the loop.
// velmora-vazode [FILE] [--kind KIND] opens FILE once the window is shown.

#include "layout/KindChoice.h"
#include "ui/EditorWindows.h"
#include "ui/toolkit/Desktop.h"
#include "ui/toolkit/FailureReport.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QTimer>
#include <cstdio>

#ifndef VELMORA_VERSION
#define VELMORA_VERSION "unknown"
#endif

namespace {

struct StartOptions {
    QString file;
    QString kind;
};

// Read before the windows' application exists, so that --help and --version answer on a
// machine without a display. A wrong option ends the program with status 1, as vazode does.
StartOptions ParseCommandLine(int argc, char* argv[]) {
    QCoreApplication reading(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("velmora-vazode"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VELMORA_VERSION));
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Edits the party of a save state of the game."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("the save state to open"),
                                 QStringLiteral("[FILE]"));
    const QCommandLineOption kind(
        QStringLiteral("kind"),
        QStringLiteral("the emulator whose state FILE is: ") + QString::fromStdString(KindList()) +
            QStringLiteral("; by default the one whose pattern its name matches"),
        QStringLiteral("KIND"));
    parser.addOption(kind);
    if (!parser.parse(QCoreApplication::arguments())) {
        std::fprintf(stderr, "velmora-vazode: %s\n", qPrintable(parser.errorText()));
        std::exit(1);
    }
    if (parser.isSet(QStringLiteral("help"))) {
        parser.showHelp(0);
    }
    if (parser.isSet(QStringLiteral("version"))) {
        parser.showVersion();
    }
    const QStringList files = parser.positionalArguments();
    if (files.size() > 1 || (parser.isSet(kind) && files.isEmpty())) {
        std::fprintf(stderr, "velmora-vazode: %s\n",
                     files.size() > 1 ? "open one file at a time" : "--kind names a FILE's kind");
        std::exit(1);
    }
    return {files.value(0), parser.value(kind)};
}

} // namespace

int main(int argc, char* argv[]) {
    const StartOptions options = ParseCommandLine(argc, argv);
    QApplication application(argc, argv);
    PrepareApplication(application, QStringLiteral("Velmora Vazode"));

    EditorWindows windows;
    TfrmVelmora& frmVelmora = windows.main();
    frmVelmora.show();
    if (!options.file.isEmpty()) {
        QTimer::singleShot(0, &frmVelmora, [&frmVelmora, &options] {
            RunHandler([&] { frmVelmora.OpenFile(options.file, options.kind); });
        });
    }
    return QApplication::exec();
}
