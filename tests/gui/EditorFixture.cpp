#include "EditorFixture.h"

#include "ui/CharacterPageLayout.h"

#include <QAbstractButton>
#include <QFileDialog>
#include <QLabel>
#include <QTest>
#include <fcntl.h>
#include <stdexcept>
#include <sys/file.h>
#include <unistd.h>

Editor::Editor() : window_(std::make_unique<TfrmVelmora>()) {
    magic = new TfrmVMMagic(window_.get());
    about = new TfrmAboutNESticleNEStenRocknes(window_.get());
    window_->setSideWindows(magic, about);
    window_->show();
    MessageBox::takeShown();
}

void Editor::load(const QString& path, int filterIndex) {
    TOpenDialog::setNextResponder([path, filterIndex](QFileDialog& dialog) {
        dialog.selectNameFilter(dialog.nameFilters().value(filterIndex - 1));
        dialog.selectFile(path);
        return true;
    });
    click(window_->cmdLoad);
}

Editor::Preselection Editor::cancelLoad() {
    Preselection shown;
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

void Editor::click(QAbstractButton* button) {
    QTest::mouseClick(button, Qt::LeftButton);
}

TFlatEdit* Editor::edit(int page, const char* role) const {
    return window_->pageControl<TFlatEdit>(page, QString::fromLatin1(role));
}

TFlatComboBox* Editor::box(int page, const char* role) const {
    return window_->pageControl<TFlatComboBox>(page, QString::fromLatin1(role));
}

TFlatRadioButton* Editor::radio(int page, const char* role) const {
    return window_->pageControl<TFlatRadioButton>(page, QString::fromLatin1(role));
}

QString Editor::text(int page, const char* role) const {
    return edit(page, role)->text();
}

QStringList Editor::pageSnapshot() const {
    QStringList snapshot;
    for (int page = 1; page <= 4; ++page) {
        snapshot << window_->tabCharacters->tabText(page - 1);
        for (const PageControlLayout& layout : PageControls()) {
            QWidget* control =
                window_->pageControl<QWidget>(page, QString::fromLatin1(layout.role));
            if (auto* e = qobject_cast<QLineEdit*>(control)) {
                snapshot << e->text();
            } else if (auto* b = qobject_cast<QComboBox*>(control)) {
                snapshot << QString::number(b->currentIndex()) + b->currentText();
            } else if (auto* r = qobject_cast<QRadioButton*>(control)) {
                snapshot << QString::number(r->isChecked());
            }
        }
    }
    return snapshot;
}

QStringList Editor::enabledControls() const {
    QStringList enabled;
    const TfrmVelmora& w = *window_;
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
        if (label->width() < textWidth) {
            return ::testing::AssertionFailure()
                   << "cuts its text: " << label->width() << " px for " << textWidth << " px";
        }
        expected.setWidth(label->sizeHint().width());
    }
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

LoadedState::LoadedState(fixtures::SaveStateImage start, const std::string& name)
    : image(std::move(start)),
      path(image.writeTo(dir.file(name + fixtures::ExtensionOf(image.kind())))) {
    editor.load(path, image.kind());
    MessageBox::takeShown();
}

void LoadedState::save() {
    editor.click(editor.window().cmdSave);
}

EmulatorLock::EmulatorLock(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY)) {
    if (fd_ < 0 || ::flock(fd_, LOCK_EX) != 0) {
        throw std::runtime_error("cannot lock " + path);
    }
}

EmulatorLock::~EmulatorLock() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}
