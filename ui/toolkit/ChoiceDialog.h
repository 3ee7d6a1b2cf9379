#pragma once

// A choice among a list of entries, in a small modal window with OK and Cancel. Tests set a
// responder that answers in its place, so that no test waits for a person.

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QWidget;

class ChoiceDialog {
public:
    // The position of the entry chosen, or none when cancelled.
    static std::optional<int> choose(QWidget* parent, const QString& text,
                                     const QStringList& entries);

    // Answers every following choice instead of a person, given the text and the entries; none
    // for the default of showing the window.
    using Responder = std::function<std::optional<int>(const QString&, const QStringList&)>;
    static void setResponder(Responder responder);
};
