// The editor started as its program starts it, ended once its first frame is painted.

#include "FirstFrame.h"
#include "ui/EditorWindows.h"
#include "ui/toolkit/Desktop.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    PrepareApplication(application, QStringLiteral("Velmora Vazode"));

    EditorWindows windows;
    new FirstFrameReport(&windows.main());
    windows.main().show();
    return QApplication::exec();
}
