#include "ui/toolkit/FlatControls.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOptionButton>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QWheelEvent>

namespace {

// List entries of one fixed height, as the flat controls draw them.
class FixedHeightDelegate : public QStyledItemDelegate {
public:
    FixedHeightDelegate(int height, QObject* parent)
        : QStyledItemDelegate(parent), height_(height) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return {QStyledItemDelegate::sizeHint(option, index).width(), height_};
    }

private:
    int height_;
};

bool IsUserInput(QEvent::Type type) {
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::InputMethod:
    case QEvent::Drop:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::ContextMenu:
        return true;
    default:
        return false;
    }
}

// Tints the tab under the mouse with the focus colour of the flat controls, as a flat button under
// the mouse takes it; everything else as the application's style draws it.
class HotTrackTabStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
        QProxyStyle::drawControl(element, option, painter, widget);
        if (element == CE_TabBarTabShape && option->state.testFlag(State_MouseOver) &&
            option->state.testFlag(State_Enabled)) {
            QColor tint = FlatColors::Focused;
            tint.setAlpha(HotTrackAlpha);
            painter->fillRect(option->rect.adjusted(2, 2, -2, -1), tint);
        }
    }

private:
    static constexpr int HotTrackAlpha = 110;
};

} // namespace

void HotTrackTabs(QTabBar* bar) {
    bar->setAttribute(Qt::WA_Hover);
    auto* style = new HotTrackTabStyle(QApplication::style()->name());
    style->setParent(bar);
    bar->setStyle(style);
}

QString FlatStyleSheet() {
    const QString border = FlatColors::Border.name();
    return QStringLiteral("TFlatEdit { border: 1px solid %1; background: palette(button);"
                          " padding: 0px 1px; }"
                          "TFlatEdit:disabled { color: palette(mid); }"
                          "TFlatComboBox { border: 1px solid %1; padding: 0px 2px; }"
                          "TFlatListBox { border: 1px solid %1; }"
                          "TFlatGroupBox { border: 1px solid %1; margin-top: 6px; }"
                          "TFlatGroupBox::title { subcontrol-origin: margin; left: 7px;"
                          " padding: 0px 2px; }")
        .arg(border);
}

TFlatEdit::TFlatEdit(QWidget* parent) : QLineEdit(parent) {}

// QLineEdit's own maximum length would also cut text set by code, so the limit is kept here: any
// user input that leaves the text longer than the limit and longer than before is taken back.
bool TFlatEdit::event(QEvent* event) {
    if (typingLimit_ <= 0 || !IsUserInput(event->type())) {
        return QLineEdit::event(event);
    }
    const QString before = text();
    const int cursor = cursorPosition();
    const bool modifiedBefore = isModified();
    const bool handled = QLineEdit::event(event);
    if (text().size() > typingLimit_ && text().size() > before.size()) {
        setText(before);
        setCursorPosition(cursor);
        setModified(modifiedBefore);
    }
    return handled;
}

TFlatComboBox::TFlatComboBox(QWidget* parent, bool editable) : QComboBox(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setEditable(editable);
    setInsertPolicy(QComboBox::NoInsert);
    setMaxVisibleItems(8);
    setEntryHeight(entryHeight_);
}

void TFlatComboBox::wheelEvent(QWheelEvent* event) {
    if (!hasFocus()) {
        event->ignore();
        return;
    }
    QComboBox::wheelEvent(event);
}

void TFlatComboBox::setEntryHeight(int height) {
    entryHeight_ = height;
    setItemDelegate(new FixedHeightDelegate(height, this));
}

TFlatButton::TFlatButton(const QString& caption, QWidget* parent) : QPushButton(caption, parent) {
    setAttribute(Qt::WA_Hover);
}

void TFlatButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect area = rect();
    QColor face = palette().color(QPalette::Button);
    if (isEnabled() && (underMouse() || hasFocus())) {
        face = colorFocused();
    }
    if (isDown()) {
        face = colorFocused().darker(115);
    }
    painter.fillRect(area, face);
    painter.setPen(colorHighlight());
    painter.drawLine(area.topLeft(), area.topRight());
    painter.drawLine(area.topLeft(), area.bottomLeft());
    painter.setPen(colorShadow());
    painter.drawLine(area.bottomLeft(), area.bottomRight());
    painter.drawLine(area.topRight(), area.bottomRight());
    painter.setPen(
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
    painter.setFont(font());
    painter.drawText(area.translated(isDown() ? 1 : 0, isDown() ? 1 : 0), Qt::AlignCenter, text());
}

TFlatGroupBox::TFlatGroupBox(const QString& caption, QWidget* parent)
    : QGroupBox(caption, parent) {}

TFlatRadioButton::TFlatRadioButton(const QString& caption, QWidget* parent)
    : QRadioButton(caption, parent) {}

TFlatListBox::TFlatListBox(QWidget* parent) : QListWidget(parent) {}

void TFlatListBox::setEntryHeight(int height) {
    setItemDelegate(new FixedHeightDelegate(height, this));
}
