/*
 * Runs a handler and shows the message of a std::exception it throws, read as UTF-8, over the
 * active window.
 */
#include "ui/toolkit/FailureReport.h"

#include "ui/toolkit/MessageBox.h"

#include <QApplication>

void ReportFailure(const std::exception& failure) {
    MessageBox::showError(QApplication::activeWindow(), QString::fromUtf8(failure.what()));
}

void RunHandler(const std::function<void()>& handler) {
    try {
        handler();
    } catch (const std::exception& failure) {
        ReportFailure(failure);
    }
}
