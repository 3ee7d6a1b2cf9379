#include "ui/OpenFileWatch.h"

#include "layout/OpenSaveState.h"
#include "ui/toolkit/FailureReport.h"

#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QTimer>
#include <algorithm>

namespace {

constexpr int SettlingMilliseconds = 300;
// An emulator that saves every moment never lets the file rest: it is looked at no later than
// this after its first change all the same, and one version of it read.
constexpr qint64 LongestSettlingMilliseconds = 2000;

} // namespace

OpenFileWatch::OpenFileWatch(QObject* parent, std::function<const Bytes*()> heldBytes,
                             Answers answers)
    : QObject(parent), heldBytes_(std::move(heldBytes)), answers_(std::move(answers)) {
    watcher_ = new QFileSystemWatcher(this);
    settling_ = new QTimer(this);
    settling_->setSingleShot(true);
    settling_->setInterval(SettlingMilliseconds);
    connect(watcher_, &QFileSystemWatcher::fileChanged, this, &OpenFileWatch::fileMayHaveChanged);
    connect(watcher_, &QFileSystemWatcher::directoryChanged, this,
            &OpenFileWatch::fileMayHaveChanged);
    ConnectHandler(settling_, &QTimer::timeout, this, &OpenFileWatch::lookAtTheOpenFile);
}

void OpenFileWatch::follow(const std::string& name) {
    name_ = name;
    keptOver_.clear();
    watchTheFileAndItsFolder();
    lastLook_ = OpenSaveState::VersionOfFile(name_);
    changingSince_.invalidate();
    lookLater();
}

void OpenFileWatch::watchTheFileAndItsFolder() {
    const QString path = QFile::decodeName(QByteArray::fromStdString(name_));
    const QString folder = QFileInfo(path).absolutePath();
    if (!watcher_->directories().contains(folder)) {
        watcher_->addPath(folder);
    }
    if (QFileInfo::exists(path) && !watcher_->files().contains(path) &&
        !watcher_->directories().contains(path)) {
        watcher_->addPath(path); // a file renamed over the old one is another file
    }
}

void OpenFileWatch::fileMayHaveChanged() {
    if (heldBytes_() == nullptr) {
        return;
    }
    if (!changingSince_.isValid()) {
        changingSince_.start();
    }
    lookLater();
}

// A burst of writes (an emulator writes a state in several steps) restarts the wait each time,
// up to the longest wait after the first change.
void OpenFileWatch::lookLater() {
    qint64 wait = SettlingMilliseconds;
    if (changingSince_.isValid()) {
        wait = std::clamp(LongestSettlingMilliseconds - changingSince_.elapsed(), qint64{0}, wait);
    }
    settling_->start(static_cast<int>(wait));
}

// A question or message of a look runs an event loop of its own until it is answered: a change
// meanwhile opens no second one, it is looked at once the first is closed.
void OpenFileWatch::lookAtTheOpenFile() {
    if (heldBytes_() == nullptr) {
        return;
    }
    if (looking_) {
        lookAgain_ = true;
        return;
    }
    looking_ = true;
    lookAgain_ = false;
    RunHandler([this] { lookOnce(); });
    looking_ = false;
    if (lookAgain_ && heldBytes_() != nullptr) {
        lookLater();
    }
}

// Once the file has stayed the same for a moment: what it holds now is looked at, and the
// editor's own writes (the file holds what the pages were read from) pass unremarked. Whatever
// the name now leads to, it is read as a save state is, locked, without waiting on a pipe, and
// no larger than a state can be.
void OpenFileWatch::lookOnce() {
    watchTheFileAndItsFolder();
    const std::string name = name_; // a reload follows the file anew
    const FileVersion version = OpenSaveState::VersionOfFile(name);
    const bool overdue =
        changingSince_.isValid() && changingSince_.hasExpired(LongestSettlingMilliseconds);
    if (version != lastLook_ && !overdue) {
        lastLook_ = version;
        if (!changingSince_.isValid()) {
            changingSince_.start();
        }
        lookLater(); // still changing: look again once it rests
        return;
    }
    lastLook_ = version;
    if (!version.exists) {
        changingSince_.invalidate();
        answers_.removed();
        return;
    }
    Bytes now;
    try {
        now = OpenSaveState::BytesOfFile(name);
    } catch (const EFileBusyError&) {
        lookLater(); // an emulator holds it while it saves
        return;
    } catch (const EVelmoraError& failure) {
        changingSince_.invalidate();
        answers_.unreadable(QString::fromStdString(failure.what()));
        return;
    }
    changingSince_.invalidate();
    const Bytes* held = heldBytes_();
    if (held == nullptr) {
        return;
    }
    if (now == *held || now == keptOver_) {
        answers_.same();
        return;
    }
    answers_.changed(name, std::move(now));
}

void OpenFileWatch::keepEditsOverTheNewest(Bytes asked) {
    const FileVersion version = OpenSaveState::VersionOfFile(name_);
    try {
        keptOver_ = OpenSaveState::BytesOfFile(name_);
        lastLook_ = version;
        changingSince_.invalidate();
    } catch (const EVelmoraError&) {
        keptOver_ = std::move(asked);
        lookAgain_ = true; // what it is now is for the next look to say
    }
}
