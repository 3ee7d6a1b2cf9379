#pragma once

#include <QDialog>

// A window shown modally over the main window and hidden, never destroyed, when closed, so it
// keeps its state for the next showing. It is centred on the main window the first time it is
// shown (never left of or above the screen's top-left corner) and left where it was afterwards.
class TSideWindow : public QDialog {
    Q_OBJECT
public:
    explicit TSideWindow(QWidget* owner);

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool shownBefore_ = false;
};

// Gives a form the desktop's button-face colour, as every window of the editor has.
void UseButtonFace(QWidget* form);
