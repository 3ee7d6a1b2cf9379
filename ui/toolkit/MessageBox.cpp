#include "ui/toolkit/MessageBox.h"

#include <QCoreApplication>

namespace {

bool answering = false;
QVector<MessageBox::Shown> shownBoxes;

} // namespace

QString ApplicationTitle() {
    return QCoreApplication::applicationName();
}

void MessageBox::showMessage(QWidget* parent, const QString& text) {
    show(parent, QMessageBox::NoIcon, text);
}

void MessageBox::showError(QWidget* parent, const QString& text) {
    show(parent, QMessageBox::Critical, text);
}

void MessageBox::setAnswering(bool on) {
    answering = on;
}

QVector<MessageBox::Shown> MessageBox::takeShown() {
    QVector<Shown> taken;
    taken.swap(shownBoxes);
    return taken;
}

void MessageBox::show(QWidget* parent, QMessageBox::Icon icon, const QString& text) {
    if (answering) {
        shownBoxes.push_back({icon, ApplicationTitle(), text});
        return;
    }
    QMessageBox box(icon, ApplicationTitle(), text, QMessageBox::Ok, parent);
    box.exec();
}
