#include "ui/toolkit/OpenDialog.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QFileInfo>
#include <QLineEdit>
#include <utility>

namespace {

TOpenDialog::Responder nextResponder;

// Popups do not hide with the dialog that opened them: an Enter that accepts the dialog while a
// typed name's completion list is up leaves the list over the window below, and the next click
// there would only close it.
void HideLeftOpenPopups(const QFileDialog& dialog) {
    for (const QCompleter* completer : dialog.findChildren<QCompleter*>()) {
        if (QAbstractItemView* list = completer->popup(); list->isVisible()) {
            list->hide();
        }
    }
    for (QWidget* child : dialog.findChildren<QWidget*>()) {
        if (child->windowType() == Qt::Popup && child->isVisible()) {
            child->hide();
        }
    }
}

} // namespace

void TOpenDialog::setNextResponder(Responder responder) {
    nextResponder = std::move(responder);
}

QStringList TOpenDialog::nameFilters() const {
    const QStringList items = Filter.split(QLatin1Char('|'));
    QStringList names;
    for (qsizetype i = 0; i + 1 < items.size(); i += 2) {
        names << items[i];
    }
    return names;
}

QFileDialog& TOpenDialog::dialogFor(QWidget* parent) {
    if (dialog_ && dialog_->parentWidget() == parent) {
        return *dialog_;
    }
    ownDialog_.reset();
    auto dialog = std::make_unique<QFileDialog>(parent);
    // Qt's own dialog behaves the same on every desktop.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    // A typed name need not exist: the failure to open it is reported by the load.
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setSizeGripEnabled(true);
    QObject::connect(dialog.get(), &QDialog::finished, dialog.get(),
                     [shown = dialog.get()] { HideLeftOpenPopups(*shown); });
    dialog_ = dialog.get();
    if (parent == nullptr) {
        ownDialog_ = std::move(dialog);
    } else {
        dialog.release(); // owned by its parent window from now on
    }
    return *dialog_;
}

bool TOpenDialog::Execute(QWidget* parent) {
    QFileDialog& dialog = dialogFor(parent);
    prepare(dialog);
    bool confirmed = false;
    if (nextResponder) {
        const Responder responder = std::exchange(nextResponder, nullptr);
        confirmed = responder(dialog);
    } else {
        confirmed = dialog.exec() == QDialog::Accepted;
    }
    if (confirmed) {
        takeChoice(dialog);
    }
    return confirmed;
}

void TOpenDialog::prepare(QFileDialog& dialog) const {
    dialog.setWindowTitle(Title);
    const QStringList names = nameFilters();
    if (dialog.nameFilters() != names) {
        dialog.setNameFilters(names);
    }
    if (FilterIndex >= 1 && FilterIndex <= names.size()) {
        dialog.selectNameFilter(names[FilterIndex - 1]);
    }
    if (!FileName.isEmpty()) {
        dialog.setDirectory(QFileInfo(FileName).absolutePath());
        dialog.selectFile(FileName);
    } else if (auto* typed = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
        typed->clear(); // what was typed at a showing that was cancelled
    }
}

void TOpenDialog::takeChoice(const QFileDialog& dialog) {
    const QStringList files = dialog.selectedFiles();
    FileName = files.isEmpty() ? QString() : files.first();
    const qsizetype index = nameFilters().indexOf(dialog.selectedNameFilter());
    FilterIndex = index >= 0 ? static_cast<int>(index) + 1 : FilterIndex;
}
