/*
 * Asks for one entry of a list and returns its row, or nullopt. A responder held in one static
 * slot answers first if it is set. Otherwise a modal dialog is built on the stack, run, and its
 * list read after it closes.
 */
#include "ui/toolkit/ChoiceDialog.h"

#include "ui/toolkit/MessageBox.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

ChoiceDialog::Responder& TheResponder() {
    static ChoiceDialog::Responder responder;
    return responder;
}

} // namespace

void ChoiceDialog::setResponder(Responder responder) {
    TheResponder() = std::move(responder);
}

std::optional<int> ChoiceDialog::choose(QWidget* parent, const QString& text,
                                        const QStringList& entries) {
    if (TheResponder()) {
        return TheResponder()(text, entries);
    }
    QDialog dialog(parent);
    dialog.setWindowTitle(ApplicationTitle());
    auto* layout = new QVBoxLayout(&dialog);
    auto* label = new QLabel(text, &dialog);
    label->setWordWrap(true);
    auto* list = new QListWidget(&dialog);
    list->addItems(entries);
    // Preselects the first entry so that OK works at once. An empty list has no current row, so
    // even OK then ends in nullopt through the check after exec.
    list->setCurrentRow(0);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // Activating an entry accepts the dialog just as OK does.
    QObject::connect(list, &QListWidget::itemActivated, &dialog, &QDialog::accept);
    layout->addWidget(label);
    layout->addWidget(list);
    layout->addWidget(buttons);
    dialog.resize(560, 300);
    if (dialog.exec() != QDialog::Accepted || list->currentRow() < 0) {
        return std::nullopt;
    }
    return list->currentRow();
}
