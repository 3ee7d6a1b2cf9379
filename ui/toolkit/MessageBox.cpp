/*
 * Shows the application's modal boxes or, in answering mode, records them in shownBoxes and
 * answers at once. Messages go through show and questions through ask, and both test answeringMode
 * first. The record, the next answer and the hook are shared by the whole program; setAnswering
 * changes only the flag, so they outlast a switch of the mode.
 */
#include "ui/toolkit/MessageBox.h"

#include <QCoreApplication>
#include <utility>

namespace {

bool answeringMode = false;
QMessageBox::StandardButton nextAnswer = QMessageBox::NoButton;
QVector<MessageBox::Shown> shownBoxes;
MessageBox::WhileAsked whileAsked;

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

QMessageBox::StandardButton MessageBox::ask(QWidget* parent, const QString& text,
                                            QMessageBox::StandardButtons buttons,
                                            QMessageBox::StandardButton defaultButton,
                                            QMessageBox::StandardButton escapeButton) {
    if (answeringMode) {
        shownBoxes.push_back(
            {QMessageBox::NoIcon, ApplicationTitle(), text, buttons, defaultButton, escapeButton});
        // Taken and reset before the hook runs, so an answer serves one question: one set by the
        // hook goes to the next question, not to this one.
        const QMessageBox::StandardButton answer = std::exchange(nextAnswer, QMessageBox::NoButton);
        if (whileAsked) {
            const Shown asked = shownBoxes.back(); // the hook may take the boxes shown meanwhile
            whileAsked(asked);
        }
        return answer != QMessageBox::NoButton ? answer : escapeButton;
    }
    QMessageBox box(QMessageBox::NoIcon, ApplicationTitle(), text, buttons, parent);
    box.setDefaultButton(defaultButton);
    box.setEscapeButton(escapeButton);
    box.exec();
    const QMessageBox::StandardButton answer = box.standardButton(box.clickedButton());
    // NoButton here means that no standard button closed the box.
    return answer != QMessageBox::NoButton ? answer : escapeButton;
}

void MessageBox::setAnswering(bool on) {
    answeringMode = on;
}

void MessageBox::setNextAnswer(QMessageBox::StandardButton answer) {
    nextAnswer = answer;
}

void MessageBox::setWhileAsked(WhileAsked hook) {
    whileAsked = std::move(hook);
}

QVector<MessageBox::Shown> MessageBox::takeShown() {
    QVector<Shown> taken;
    // The swap leaves the record empty, so each call returns just the boxes recorded since the
    // last one, oldest first.
    taken.swap(shownBoxes);
    return taken;
}

void MessageBox::show(QWidget* parent, QMessageBox::Icon icon, const QString& text) {
    if (answeringMode) {
        // The members left out keep their defaults: OK as the only button and as the answer to
        // Enter and Escape.
        shownBoxes.push_back({icon, ApplicationTitle(), text});
        return;
    }
    QMessageBox box(icon, ApplicationTitle(), text, QMessageBox::Ok, parent);
    box.exec();
}
