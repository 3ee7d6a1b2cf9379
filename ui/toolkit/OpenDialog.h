#pragma once

#include <QFileDialog>
#include <QString>
#include <QStringList>
#include <functional>

// An open-file dialog that keeps what the user last confirmed: its file name and its 1-based
// filter index stay as they are when the user cancels, and are preselected at the next showing.
//
// Filter is written as name|pattern pairs, every item separated by a vertical bar.
// Tests answer the next showing with a responder, which gets the fully prepared Qt dialog (never
// shown) and returns true to confirm it.
class TOpenDialog {
public:
    using Responder = std::function<bool(QFileDialog& dialog)>;

    QString Title;
    QString Filter;
    int FilterIndex = 1;
    QString FileName;

    // Shows the dialog modally; true when the user confirmed a file.
    bool Execute(QWidget* parent);

    QStringList nameFilters() const;

    static void setNextResponder(Responder responder);

private:
    void prepare(QFileDialog& dialog) const;
    void takeChoice(const QFileDialog& dialog);
};
