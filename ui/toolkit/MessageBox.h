#pragma once

#include <QMessageBox>
#include <QString>
#include <QVector>
#include <functional>

// The application's message boxes: the application title as caption, drawn by the application's
// style as every other window. A message has one OK button; a question the buttons it offers.
//
// Tests switch on the answering mode: no box is then shown, each one is recorded and answered,
// a message with OK and a question with the next answer set, else as Escape answers it, so no
// test ever waits for a person.
class MessageBox {
public:
    struct Shown {
        QMessageBox::Icon icon;
        QString title;
        QString text;
        QMessageBox::StandardButtons buttons = QMessageBox::Ok;
        QMessageBox::StandardButton defaultButton = QMessageBox::Ok; // answers Enter
        QMessageBox::StandardButton escapeButton = QMessageBox::Ok;  // answers Escape
    };

    // A simple confirmation: no icon.
    static void showMessage(QWidget* parent, const QString& text);
    // A failure: error icon.
    static void showError(QWidget* parent, const QString& text);
    // A question, no icon, answered by one of buttons: defaultButton for Enter, escapeButton for
    // Escape and for the close box.
    static QMessageBox::StandardButton ask(QWidget* parent, const QString& text,
                                           QMessageBox::StandardButtons buttons,
                                           QMessageBox::StandardButton defaultButton,
                                           QMessageBox::StandardButton escapeButton);

    static void setAnswering(bool on);
    // The answer the answering mode gives the next question; NoButton for the Escape answer.
    static void setNextAnswer(QMessageBox::StandardButton answer);
    static QVector<Shown> takeShown();
    // Run in the answering mode as each question is recorded, where a shown box would run an
    // event loop of its own until it is answered: a test makes things happen meanwhile. None for
    // nothing.
    using WhileAsked = std::function<void(const Shown&)>;
    static void setWhileAsked(WhileAsked hook);

private:
    static void show(QWidget* parent, QMessageBox::Icon icon, const QString& text);
};

// The application's title: caption of every message box, and what the About window names.
QString ApplicationTitle();
