#pragma once

#include <QFileDialog>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

// An open-file dialog that keeps what the user last confirmed: its file name and its 1-based
// filter index stay as they are when the user cancels, and are preselected at the next showing.
//
// Filter is written as name|pattern pairs, every item separated by a vertical bar.
// Tests answer the next showing with a responder, which gets the fully prepared Qt dialog (not
// shown; it may show it and type into it) and returns true to confirm it. The Qt dialog is made at
// the first showing, a child of the window it is shown over, and prepared anew for each one:
// building one takes longer than everything else a load does. Whatever popped up from it hides when
// it closes.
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
    QFileDialog& dialogFor(QWidget* parent);
    void prepare(QFileDialog& dialog) const;
    void takeChoice(const QFileDialog& dialog);

    QPointer<QFileDialog> dialog_;
    std::unique_ptr<QFileDialog> ownDialog_; // when it is shown over no window
};
