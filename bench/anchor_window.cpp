// The benchmark's anchors for start-up: a bare Qt window of the editor's size, or the same with
// one label ("anchor_window --label").

#include "FirstFrame.h"

#include <QApplication>
#include <QLabel>
#include <cstring>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QWidget window;
    window.resize(541, 427);
    if (argc > 1 && std::strcmp(argv[1], "--label") == 0) {
        new QLabel(QStringLiteral("Velmora Vazode"), &window);
    }
    new FirstFrameReport(&window);
    window.show();
    return QApplication::exec();
}
