/*
 * Drives the editor's main window in tests with clicks, keys and drops, and reads back what its
 * controls show. A dialog opens and ends inside the click that asks for it, so its answer is set
 * as a responder before the click. Message boxes gather in one list shared by all windows, and
 * whoever takes them empties it: the Editor constructor, the check after a fixture's load and
 * TakeShown all do. LoadedState joins the steps: it writes an image to disk, loads it through the
 * dialog and checks that the window really holds it.
 */
#include "EditorFixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDropEvent>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QMimeData>
#include <QTabBar>
#include <QTest>
#include <algorithm>
#include <fcntl.h>
#include <stdexcept>
#include <sys/file.h>
#include <unistd.h>

// Drops the messages left over from before, so that a test counts only those its own window shows.
Editor::Editor() {
    window_->show();
    MessageBox::takeShown();
}

// The responder stands in for the user: it picks the filter and the file, and true confirms the
// dialog. It must be set before the click, which returns only once the dialog is done.
void Editor::load(const QString& path, int filterIndex) {
    TOpenDialog::setNextResponder([path, filterIndex](QFileDialog& dialog) {
        // The filter index counts from 1 and the list from 0, so 1 picks the first filter. An
        // index outside the list gives an empty string, not a bad access.
        dialog.selectNameFilter(dialog.nameFilters().value(filterIndex - 1));
        dialog.selectFile(path);
        return true;
    });
    click(window_->cmdLoad);
}

Editor::Preselection Editor::cancelLoad() {
    Preselection shown;
    // Fills a local by reference, which holds only because the dialog opens and closes within the
    // click below. Returning false cancels it, so nothing is loaded.
    TOpenDialog::setNextResponder([&shown](QFileDialog& dialog) {
        shown.file = dialog.selectedFiles().value(0);
        shown.filter = dialog.selectedNameFilter();
        shown.title = dialog.windowTitle();
        shown.filters = dialog.nameFilters();
        shown.anyFileName = dialog.fileMode() == QFileDialog::AnyFile;
        shown.qtOwnDialog = dialog.testOption(QFileDialog::DontUseNativeDialog);
        return false;
    });
    click(window_->cmdLoad);
    return shown;
}

// A user can click only a button that is enabled and visible; a test that clicks another one
// tests nothing and fails.
void Editor::click(QAbstractButton* button) {
    if (!button->isEnabled() || !button->isVisible()) {
        // Records the failure without leaving the test, so the caller's next lines still run
        // against a window that was not clicked.
        ADD_FAILURE() << "cannot click " << button->objectName().toStdString() << ": it is "
                      << (button->isEnabled() ? "hidden" : "disabled");
        return;
    }
    QTest::mouseClick(button, Qt::LeftButton);
}

// Looks up by name and type together: a control with the right name but another class is reported
// as missing too. The exception ends the test at once, so callers may use the pointer without a
// check.
template <typename Control> Control* Editor::named(int page, const char* role) const {
    const QString name = QString::fromLatin1(role) + QString::number(page);
    auto* control = window_->findChild<Control*>(name);
    if (control == nullptr) {
        throw std::runtime_error("no control named " + name.toStdString());
    }
    return control;
}

QWidget* Editor::control(int page, const char* role) const {
    return named<QWidget>(page, role);
}

TFlatEdit* Editor::edit(int page, const char* role) const {
    return named<TFlatEdit>(page, role);
}

TFlatComboBox* Editor::box(int page, const char* role) const {
    return named<TFlatComboBox>(page, role);
}

TFlatRadioButton* Editor::radio(int page, const char* role) const {
    return named<TFlatRadioButton>(page, role);
}

QString Editor::text(int page, const char* role) const {
    return edit(page, role)->text();
}

// Makes one line of text for each edit, box and radio button, so two snapshots can be compared as
// lists; labels and other widgets are left out.
QStringList Editor::pageSnapshot() const {
    QStringList snapshot;
    for (int page = 1; page <= 4; ++page) {
        snapshot << window_->tabCharacters->tabText(page - 1);
        QList<QWidget*> controls =
            window_->tabCharacter[static_cast<std::size_t>(page - 1)]->findChildren<QWidget*>();
        // Qt's child order changes when a widget is raised; sorted by name, the snapshot does not
        // depend on it.
        std::sort(controls.begin(), controls.end(), [](const QWidget* a, const QWidget* b) {
            return a->objectName() < b->objectName();
        });
        for (QWidget* control : controls) {
            const QString name = control->objectName() + "=";
            if (qobject_cast<QComboBox*>(control->parentWidget()) != nullptr) {
                continue; // the text part of a box, taken with the box
            }
            if (auto* e = qobject_cast<QLineEdit*>(control)) {
                snapshot << name + e->text();
            } else if (auto* b = qobject_cast<QComboBox*>(control)) {
                // Index and text both count, since an editable box can show a text that is not its
                // current entry. Entry 3 with the text "Cap" on cbHead1 becomes "cbHead1=3Cap".
                snapshot << name + QString::number(b->currentIndex()) + b->currentText();
            } else if (auto* r = qobject_cast<QRadioButton*>(control)) {
                snapshot << name + QString::number(r->isChecked());
            }
        }
    }
    return snapshot;
}

QStringList Editor::enabledControls() const {
    QStringList enabled;
    const TfrmVelmora& w = *window_;
    // The names come back in the order of this list, so a test can compare them with a fixed one.
    for (QWidget* control : std::initializer_list<QWidget*>{
             w.cmdSave, w.cmdLoad, w.cmdClose, w.cmdAbout, w.cmdMaxMoney, w.cmdMaxJobsList,
             w.cmdMaxCapacity, w.cmdEditMagic, w.tabCharacters}) {
        if (control->isEnabled()) {
            enabled << control->objectName();
        }
    }
    return enabled;
}

::testing::AssertionResult AtDesignedPlace(const QWidget* control, const QRect& designed) {
    QRect expected = designed;
    if (const auto* label = qobject_cast<const QLabel*>(control)) {
        const int textWidth = label->fontMetrics().horizontalAdvance(label->text());
        // Checked first, because the expected width is then taken from the label itself: the
        // designed width of a label is never compared, only its left, top and height.
        if (label->width() < textWidth) {
            return ::testing::AssertionFailure()
                   << "cuts its text: " << label->width() << " px for " << textWidth << " px";
        }
        expected.setWidth(label->sizeHint().width());
    }
    // Geometry is relative to the parent widget, so the designed rectangle has to be as well.
    if (control->geometry() == expected) {
        return ::testing::AssertionSuccess();
    }
    const QRect g = control->geometry();
    return ::testing::AssertionFailure()
           << "at " << g.x() << "," << g.y() << " " << g.width() << "x" << g.height()
           << ", designed " << expected.x() << "," << expected.y() << " " << expected.width() << "x"
           << expected.height();
}

QVector<MessageBox::Shown> TakeShown() {
    return MessageBox::takeShown();
}

namespace {

// A test that goes on after a load that failed checks an empty window and may pass by accident.
void ExpectLoaded(const Editor& editor, const std::string& path) {
    // Takes the messages, so a test that starts from LoadedState finds none from its load. Those
    // that are not critical are dropped here without a failure.
    for (const MessageBox::Shown& shown : MessageBox::takeShown()) {
        if (shown.icon == QMessageBox::Critical) {
            ADD_FAILURE() << "loading " << path << " failed: " << shown.text.toStdString();
        }
    }
    const TfrmVelmora& window = editor.window();
    if (!window.tabCharacters->isEnabled() || !window.cmdSave->isEnabled()) {
        ADD_FAILURE() << "after loading " << path << " the pages are still disabled";
    }
    if (window.cdcLoadSTA.FileName != QString::fromStdString(path)) {
        ADD_FAILURE() << "after loading " << path << " the current file is \""
                      << window.cdcLoadSTA.FileName.toStdString() << "\"";
    }
}

} // namespace

// The members are built in the order of their declaration: the folder and the image must exist
// before the path, which comes from writing the one into the other. The kind is asked of image, as
// start has been moved from.
LoadedState::LoadedState(fixtures::SaveStateImage start, const std::string& name)
    : image(std::move(start)),
      path(image.writeTo(dir.file(name + fixtures::ExtensionOf(image.kind())))) {
    // The kind's number serves as the dialog's 1-based filter index.
    editor.load(path, image.kind());
    ExpectLoaded(editor, path);
}

void LoadedState::save() {
    editor.click(editor.window().cmdSave);
}

// A flock lock belongs to the opened file, not to the process, so it also stands against the
// editor running in this same process. The call waits if another holder has the lock, and read
// access is enough to take it.
EmulatorLock::EmulatorLock(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY)) {
    if (fd_ < 0 || ::flock(fd_, LOCK_EX) != 0) {
        throw std::runtime_error("cannot lock " + path);
    }
}

EmulatorLock::~EmulatorLock() {
    // Closing the descriptor gives up the lock.
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

// Gives an empty string for null and for any other kind of widget.
QString CaptionOf(const QWidget* w) {
    if (const auto* label = qobject_cast<const QLabel*>(w)) {
        return label->text();
    }
    if (const auto* button = qobject_cast<const QAbstractButton*>(w)) {
        return button->text();
    }
    if (const auto* group = qobject_cast<const QGroupBox*>(w)) {
        return group->title();
    }
    if (const auto* box = qobject_cast<const QComboBox*>(w)) {
        return box->currentText();
    }
    if (const auto* edit = qobject_cast<const QLineEdit*>(w)) {
        return edit->text();
    }
    return {};
}

QStringList TabWalk(QWidget* first) {
    // Without an active window Qt reports no focus widget, and the walk would end at once with
    // "(none)".
    QApplication::setActiveWindow(first->window());
    first->setFocus(Qt::TabFocusReason);
    QStringList walk;
    // The limit ends a walk that is caught in a circle which does not lead back to first.
    for (int step = 0; step < 100; ++step) {
        QWidget* focused = QApplication::focusWidget();
        if (focused == nullptr) {
            walk << "(none)";
            break;
        }
        // An editable combo box takes the focus in its text part.
        const QWidget* named = qobject_cast<QComboBox*>(focused->parentWidget()) != nullptr
                                   ? focused->parentWidget()
                                   : focused;
        walk << (qobject_cast<QTabBar*>(focused) != nullptr ? QStringLiteral("tab bar")
                                                            : named->objectName());
        // At step 0 the focus is still on first, so only a later meeting ends the walk. A full
        // round thus has first's name at both ends.
        if (step > 0 && focused == first) {
            break;
        }
        QTest::keyClick(focused, Qt::Key_Tab);
    }
    return walk;
}

// Sends a drag of the URLs onto the window and drops it; true when the window took the drop.
bool Drop(TfrmVelmora& window, const QList<QUrl>& urls) {
    QMimeData data;
    data.setUrls(urls);
    const QPoint at = window.rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &enter);
    // As on a real desktop, a window that refuses the drag gets no drop.
    if (!enter.isAccepted()) {
        return false;
    }
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &drop);
    // Runs what the window queued during the drop, so the caller sees the finished result.
    QCoreApplication::processEvents();
    return drop.isAccepted();
}
