#pragma once

// Watches the open save state for another program's change: the file and its folder (emulators
// replace a state by renaming a new file over it), looked at once the file has stayed the same
// for a moment, identified and read as the core reads a save state (its version, one locked and
// bounded read). What a look finds is the window's to answer.

#include "layout/OpenSaveState.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <functional>
#include <string>

class QFileSystemWatcher;
class QTimer;

class OpenFileWatch : public QObject {
    Q_OBJECT
public:
    // What a look found, for the window to answer. Each may run an event loop of its own (a
    // question); a change meanwhile is looked at once it returns.
    struct Answers {
        std::function<void()> removed;                      // the name leads to no file
        std::function<void(const QString& why)> unreadable; // the core's words
        std::function<void()> same;                         // what the pages were read from
        std::function<void(const std::string& name, Bytes now)> changed;
    };

    // heldBytes gives the bytes the pages were read from, or none while no file is open.
    OpenFileWatch(QObject* parent, std::function<const Bytes*()> heldBytes, Answers answers);

    // A file was just loaded: it is watched from its version now, and looked at once soon in
    // case it was saved in the moment since it was read.
    void follow(const std::string& name);
    // Looks again once the file has rested (a reload that found it in the middle of a save).
    void lookLater();
    // The player keeps the edits over the other program's version: the version the file holds
    // once this is said, not the one asked about, passes unremarked from now on.
    void keepEditsOverTheNewest(Bytes asked);

private:
    void watchTheFileAndItsFolder();
    void fileMayHaveChanged();
    void lookAtTheOpenFile();
    void lookOnce();

    std::function<const Bytes*()> heldBytes_;
    Answers answers_;
    std::string name_;
    QFileSystemWatcher* watcher_ = nullptr;
    QTimer* settling_ = nullptr;
    FileVersion lastLook_;        // the file at the last look
    QElapsedTimer changingSince_; // the first change since the last look; invalid when none
    bool looking_ = false;        // a look is under way, perhaps in the event loop of its box
    bool lookAgain_ = false;      // and the file changed meanwhile
    Bytes keptOver_;              // the other program's version the player chose to keep edits over
};
