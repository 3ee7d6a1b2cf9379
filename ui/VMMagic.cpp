/*
 * Builds the spell browser and runs its one interaction: a press in the level list selects a
 * level, the release fills the spell list from MagicNames, and a spell dragged onto the first slot
 * is written there and taken out of the list. eventFilter sits in front of the level list and the
 * first slot and turns their raw events into calls of the handlers. The names must be filled
 * before a level is clicked, which the constructor sees to by ending with FormCreate.
 */
#include "ui/VMMagic.h"

#include "layout/Failures.h"
#include "layout/NameLists.h"
#include "ui/toolkit/Desktop.h"
#include "ui/toolkit/FailureReport.h"
#include "ui/toolkit/FlatControls.h"

#include <QDragMoveEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QScrollBar>
#include <memory>

TfrmVMMagic::TfrmVMMagic(QWidget* parent) : TSideWindow(parent) {
    setObjectName(QStringLiteral("frmVMMagic"));
    setWindowTitle(QStringLiteral("Magic"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(ClientSize);
    UseButtonFace(this);

    cmdSaveChanges = new TFlatButton(QStringLiteral("Save Changes"), this);
    cmdSaveChanges->setObjectName(QStringLiteral("cmdSaveChanges"));
    cmdSaveChanges->setGeometry(120, 176, 105, 25);
    cmdClose = new TFlatButton(QStringLiteral("Close"), this);
    cmdClose->setObjectName(QStringLiteral("cmdClose"));
    cmdClose->setGeometry(304, 175, 105, 25);

    lstMagics = new TFlatListBox(this);
    lstMagics->setObjectName(QStringLiteral("lstMagics"));
    lstMagics->setGeometry(8, 8, 121, 164);
    lstMagics->setEntryHeight(18);
    // Row numbers start at 0, so "Level 3 Magic" is row 2; lstMagicsClick counts on this order
    // when it turns a row into a place in MagicNames.
    for (int level = 1; level <= SpellLevels; ++level) {
        lstMagics->addItem(QStringLiteral("Level %1 Magic").arg(level));
    }
    lstMagics->setSelectionMode(QAbstractItemView::SingleSelection);
    // Both filters are needed: key events reach the list itself, mouse events its viewport.
    lstMagics->installEventFilter(this);
    lstMagics->viewport()->installEventFilter(this);

    cbCharacter = new TFlatComboBox(this, false);
    cbCharacter->setObjectName(QStringLiteral("cbCharacter"));
    cbCharacter->setGeometry(136, 8, 97, 21);
    for (int n = 1; n <= CharacterCount; ++n) {
        cbCharacter->addItem(QStringLiteral("Character %1").arg(n));
    }
    cbCharacter->setCurrentIndex(0);

    lblMagicSlot1 = new QLabel(QStringLiteral("Magic Slot 1:"), this);
    lblMagicSlot2 = new QLabel(QStringLiteral("Magic Slot 2:"), this);
    lblMagicSlot3 = new QLabel(QStringLiteral("Magic Slot 3:"), this);
    FlatEdit1 = createSlot(1);
    FlatEdit2 = createSlot(2);
    FlatEdit3 = createSlot(3);
    // Undoes the refusal createSlot gives each slot. Without it Qt would send this edit no drag
    // events, and the filter would have nothing to answer.
    FlatEdit1->setAcceptDrops(true);
    FlatEdit1->installEventFilter(this);

    lstMagicTypes = new QListWidget(this);
    lstMagicTypes->setObjectName(QStringLiteral("lstMagicTypes"));
    lstMagicTypes->setGeometry(448, 8, 137, 169);
    lstMagicTypes->setUniformItemSizes(true);
    lstMagicTypes->setStyleSheet(QStringLiteral("QListWidget::item { height: 13px; }"));
    lstMagicTypes->setDragEnabled(true);
    lstMagicTypes->setDragDropMode(QAbstractItemView::DragOnly);

    QWidget* previous = cmdSaveChanges;
    for (QWidget* next : std::initializer_list<QWidget*>{
             cmdClose, lstMagics, cbCharacter, FlatEdit1, FlatEdit2, FlatEdit3, lstMagicTypes}) {
        setTabOrder(previous, next);
        previous = next;
    }

    ConnectHandler(cmdClose, &QPushButton::clicked, this, &TfrmVMMagic::cmdCloseClick);
    FormCreate();
}

// The labels must exist before this runs, as it names and places the one that belongs to the slot.
// Rows are 24 pixels apart from 8 down, so slot 3 sits at 8 + 24 * 2 = 56.
TFlatEdit* TfrmVMMagic::createSlot(int number) {
    QLabel* label = number == 1 ? lblMagicSlot1 : number == 2 ? lblMagicSlot2 : lblMagicSlot3;
    label->setObjectName(QStringLiteral("lblMagicSlot%1").arg(number));
    PlaceLabel(label, 248, 8 + 24 * (number - 1), 13);
    auto* slot = new TFlatEdit(this);
    slot->setObjectName(QStringLiteral("FlatEdit%1").arg(number));
    slot->setGeometry(320, 8 + 24 * (number - 1), 121, 19);
    slot->setReadOnly(true);
    slot->setAcceptDrops(false);
    return slot;
}

void TfrmVMMagic::FormCreate() {
    FillMagicNames();
}

// Inside the class the plain name is the member array and the :: one the global table. The loop
// runs to the member's 64 entries, so the table must hold at least as many.
void TfrmVMMagic::FillMagicNames() {
    for (std::size_t i = 0; i < MagicNames.size(); ++i) {
        MagicNames[i] = QString::fromLatin1(::MagicNames[i].data(),
                                            static_cast<qsizetype>(::MagicNames[i].size()));
    }
}

void TfrmVMMagic::cmdCloseClick() {
    done(QDialog::Accepted);
}

// Rebuilds the spell list from the selected level; with none selected it leaves the list as it is.
// The drop handler calls it too, to bring back a spell that an earlier drop took out.
void TfrmVMMagic::lstMagicsClick() {
    const QList<QListWidgetItem*> selected = lstMagics->selectedItems();
    const int level = selected.isEmpty() ? -1 : lstMagics->row(selected.first());
    if (level < 0 || level >= SpellLevels) {
        return;
    }
    lstMagicTypes->clear();
    for (int i = 0; i < SpellsPerLevel; ++i) {
        // Levels lie one after another in MagicNames: row 2 starts at 2 * SpellsPerLevel. The
        // index is unchecked, so SpellLevels * SpellsPerLevel must not exceed 64.
        lstMagicTypes->addItem(MagicNames[static_cast<std::size_t>(SpellsPerLevel * level + i)]);
    }
}

// The source is compared by identity; a drag from another program has a null source and is
// refused.
void TfrmVMMagic::FlatEdit1DragOver(QObject* source, int, int, bool& accept) {
    accept = source == lstMagicTypes;
}

void TfrmVMMagic::FlatEdit1DragDrop(QObject* source, int, int) {
    if (source != lstMagicTypes) {
        return;
    }
    QListWidgetItem* selected = lstMagicTypes->currentItem();
    // An item can be current without being selected, so both are checked.
    if (selected == nullptr || !selected->isSelected()) {
        throw EListError("List index out of bounds (-1)");
    }
    // The text must be copied before the list is rebuilt, because clear() deletes the item that
    // selected points to.
    FlatEdit1->setText(selected->text());
    lstMagicsClick();
    // The match covers the whole name but ignores case; if a level held the same name twice, just
    // the first would go.
    const QList<QListWidgetItem*> same =
        lstMagicTypes->findItems(FlatEdit1->text(), Qt::MatchFixedString);
    if (!same.isEmpty()) {
        // takeItem gives up ownership, so the unique_ptr is what deletes the item.
        const std::unique_ptr<QListWidgetItem> removed(
            lstMagicTypes->takeItem(lstMagicTypes->row(same.first())));
    }
}

// The level list's selection changes only by a left press on an entry, which then runs the level
// step on its release: the spell list always shows the selected level. Keys scroll the list; the
// other keys, other buttons, modifiers that would toggle or clear the selection, and presses
// beside the entries change nothing.
bool TfrmVMMagic::levelListKey(QKeyEvent* key) {
    // True means the key is used up and the list never sees it. setValue clamps to the bar's
    // range, so a step past either end does nothing.
    QScrollBar* bar = lstMagics->verticalScrollBar();
    switch (key->key()) {
    case Qt::Key_Up:
    case Qt::Key_Left:
        bar->setValue(bar->value() - 1);
        return true;
    case Qt::Key_Down:
    case Qt::Key_Right:
        bar->setValue(bar->value() + 1);
        return true;
    case Qt::Key_PageUp:
    case Qt::Key_Home:
        bar->setValue(bar->minimum());
        return true;
    case Qt::Key_PageDown:
    case Qt::Key_End:
        bar->setValue(bar->maximum());
        return true;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Escape:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return false; // for the window: focus, and closing it
    default:
        return true;
    }
}

// The list's own press handling never runs, so focus and selection are set here by hand.
bool TfrmVMMagic::levelListPress(QMouseEvent* press) {
    QListWidgetItem* entry = lstMagics->itemAt(press->position().toPoint());
    if (press->button() == Qt::LeftButton && entry != nullptr) {
        lstMagics->setFocus(Qt::MouseFocusReason);
        lstMagics->setCurrentItem(entry, QItemSelectionModel::ClearAndSelect);
    }
    return true;
}

// Wires the platform's events to the handlers: the drop on the first slot, and the level list.
bool TfrmVMMagic::eventFilter(QObject* watched, QEvent* event) {
    if (watched == FlatEdit1 &&
        (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove)) {
        // A drag-enter event derives from the drag-move event, so one cast serves both.
        auto* over = static_cast<QDragMoveEvent*>(event);
        bool accept = true;
        FlatEdit1DragOver(over->source(), over->position().toPoint().x(),
                          over->position().toPoint().y(), accept);
        if (accept) {
            over->acceptProposedAction();
        } else {
            over->ignore();
        }
        return true;
    }
    if (watched == FlatEdit1 && event->type() == QEvent::Drop) {
        auto* drop = static_cast<QDropEvent*>(event);
        const QPoint at = drop->position().toPoint();
        QObject* source = drop->source();
        RunHandler([this, source, at] { FlatEdit1DragDrop(source, at.x(), at.y()); });
        drop->acceptProposedAction();
        return true;
    }
    if (watched == lstMagics) {
        if (event->type() == QEvent::KeyPress) {
            return levelListKey(static_cast<QKeyEvent*>(event));
        }
        // Keyboard search through an input method would move the selection too.
        if (event->type() == QEvent::InputMethod) {
            return true;
        }
    }
    if (watched == lstMagics->viewport()) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        // The second press of a quick pair arrives as a double click and must select like the
        // first.
        case QEvent::MouseButtonDblClick:
            return levelListPress(static_cast<QMouseEvent*>(event));
        case QEvent::MouseMove:
            // Moving with a button held would drag the selection along.
            return static_cast<QMouseEvent*>(event)->buttons() != Qt::NoButton;
        case QEvent::MouseButtonRelease:
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
                // The handler reads the selection made by the press, not the point of release.
                RunHandler([this] { lstMagicsClick(); });
            }
            break;
        default:
            break;
        }
    }
    return TSideWindow::eventFilter(watched, event);
}
