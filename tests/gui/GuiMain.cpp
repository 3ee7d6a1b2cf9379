// Runs the window tests on Qt's offscreen platform, with every message box answered.

#include "ui/toolkit/Desktop.h"
#include "ui/toolkit/MessageBox.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    PrepareApplication(application, QStringLiteral("Velmora Vazode"));
    MessageBox::setAnswering(true);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
