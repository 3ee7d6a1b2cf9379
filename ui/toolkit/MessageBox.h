#pragma once

#include <QMessageBox>
#include <QString>
#include <QVector>

// The application's message boxes: one OK button, the application title as caption.
//
// Tests switch on the answering mode: no box is then shown, each one is recorded and answered
// with OK, so no test ever waits for a person.
class MessageBox {
public:
    struct Shown {
        QMessageBox::Icon icon;
        QString title;
        QString text;
    };

    // A simple confirmation: no icon.
    static void showMessage(QWidget* parent, const QString& text);
    // A failure: error icon.
    static void showError(QWidget* parent, const QString& text);

    static void setAnswering(bool on);
    static QVector<Shown> takeShown();

private:
    static void show(QWidget* parent, QMessageBox::Icon icon, const QString& text);
};

// The application's title: caption of every message box, and what the About window names.
QString ApplicationTitle();
