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

namespace {

// Where the flat controls put their parts, measured in pixels of the control.
constexpr int DropDownWidth = 16;
constexpr int ComboPadding = 2; // left and right of the text
constexpr int EditPadding = 1;  // left and right of the text
constexpr int GroupTop = 6;     // the frame's top line below the group's top
constexpr int GroupTitleLeft = 7;
constexpr int GroupTitlePadding = 2;
constexpr int GroupTitleMargin = 2; // beside the padding, each side

QRect ArrowRect(const QRect& box) {
    const QRect inside = box.adjusted(1, 1, -1, -1);
    return {inside.right() - DropDownWidth + 1, inside.top(), DropDownWidth, inside.height()};
}

QRect EditFieldRect(const QRect& box) {
    return box.adjusted(1 + ComboPadding, 1, -(1 + ComboPadding) - DropDownWidth, -1);
}

void DrawBorder(QPainter* painter, const QRect& rect) {
    painter->save();
    painter->setPen(FlatColors::Border);
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(rect.adjusted(0, 0, -1, -1));
    painter->restore();
}

// The drop-down button of a flat box keeps the classic raised look: it is drawn by the classic
// style, over the place the flat box gives it, with the arrow of the application's style.
class ClassicDropDown : public QProxyStyle {
public:
    explicit ClassicDropDown(const QStyle* arrows)
        : QProxyStyle(QStyleFactory::create(QStringLiteral("Windows"))), arrows_(arrows) {}

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override {
        if (element == PE_IndicatorArrowDown) {
            arrows_->drawPrimitive(element, option, painter, widget);
            return;
        }
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }

    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl part,
                         const QWidget* widget) const override {
        if (control == CC_ComboBox && part == SC_ComboBoxArrow) {
            return ArrowRect(option->rect);
        }
        return QProxyStyle::subControlRect(control, option, part, widget);
    }

private:
    const QStyle* arrows_;
};

} // namespace

FlatStyle::FlatStyle(QStyle* base)
    : QProxyStyle(base), dropDown_(new ClassicDropDown(baseStyle())) {
    dropDown_->setParent(this);
}

void FlatStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                              QPainter* painter, const QWidget* widget) const {
    if (qobject_cast<const TFlatEdit*>(widget) != nullptr) {
        if (element == PE_PanelLineEdit) {
            painter->fillRect(option->rect, option->palette.button());
            DrawBorder(painter, option->rect);
        }
        if (element == PE_PanelLineEdit || element == PE_FrameLineEdit) {
            return;
        }
    }
    if (element == PE_Frame && qobject_cast<const TFlatListBox*>(widget) != nullptr) {
        DrawBorder(painter, option->rect);
        return;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

void FlatStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                   QPainter* painter, const QWidget* widget) const {
    if (control == CC_ComboBox && qobject_cast<const TFlatComboBox*>(widget) != nullptr) {
        painter->fillRect(option->rect.adjusted(1, 1, -1, -1), option->palette.base());
        DrawBorder(painter, option->rect);
        if (const auto* box = qstyleoption_cast<const QStyleOptionComboBox*>(option)) {
            QStyleOptionComboBox arrow = *box;
            arrow.subControls = SC_ComboBoxArrow;
            dropDown_->drawComplexControl(control, &arrow, painter, widget);
        }
        return;
    }
    if (control == CC_GroupBox && qobject_cast<const TFlatGroupBox*>(widget) != nullptr) {
        if (const auto* group = qstyleoption_cast<const QStyleOptionGroupBox*>(option)) {
            drawGroup(*group, painter, widget);
            return;
        }
    }
    QProxyStyle::drawComplexControl(control, option, painter, widget);
}

void FlatStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                            const QWidget* widget) const {
    const auto* box = qstyleoption_cast<const QStyleOptionComboBox*>(option);
    if (element == CE_ComboBoxLabel && box != nullptr && !box->editable &&
        qobject_cast<const TFlatComboBox*>(widget) != nullptr) {
        // The text of a box that takes no typing begins right at its edit field, in text colour.
        const QRect field = subControlRect(CC_ComboBox, box, SC_ComboBoxEditField, widget);
        painter->save();
        painter->setClipRect(field);
        drawItemText(painter, field, static_cast<int>(box->textAlignment.toInt()), box->palette,
                     box->state.testFlag(State_Enabled), box->currentText, QPalette::Text);
        painter->restore();
        return;
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}

void FlatStyle::drawGroup(const QStyleOptionGroupBox& group, QPainter* painter,
                          const QWidget* widget) const {
    const QRect frame = subControlRect(CC_GroupBox, &group, SC_GroupBoxFrame, widget);
    const QRect title = subControlRect(CC_GroupBox, &group, SC_GroupBoxLabel, widget);
    painter->save();
    QRegion around(frame);
    if (!group.text.isEmpty()) {
        around -= title;
    }
    painter->setClipRegion(around);
    DrawBorder(painter, frame);
    painter->restore();
    if (!group.text.isEmpty()) {
        // Centred in the title's padding, so that a text of a fractional width sits where the
        // classic title put it.
        drawItemText(painter, title.adjusted(GroupTitlePadding, 0, -GroupTitlePadding, 0),
                     Qt::AlignCenter | Qt::TextShowMnemonic, group.palette,
                     group.state.testFlag(State_Enabled), group.text, QPalette::WindowText);
    }
}

QRect FlatStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* option,
                                SubControl part, const QWidget* widget) const {
    if (control == CC_ComboBox && qobject_cast<const TFlatComboBox*>(widget) != nullptr) {
        switch (part) {
        case SC_ComboBoxArrow:
            return ArrowRect(option->rect);
        case SC_ComboBoxEditField:
            return EditFieldRect(option->rect);
        default:
            return option->rect;
        }
    }
    if (control == CC_GroupBox && qobject_cast<const TFlatGroupBox*>(widget) != nullptr) {
        const auto* group = qstyleoption_cast<const QStyleOptionGroupBox*>(option);
        const QRect frame = option->rect.adjusted(0, GroupTop, 0, 0);
        switch (part) {
        case SC_GroupBoxFrame:
            return frame;
        case SC_GroupBoxContents:
            return frame.adjusted(1, 1, -1, -1);
        case SC_GroupBoxLabel: {
            const QFontMetrics metrics(widget != nullptr ? widget->font() : QFont());
            const int width = group != nullptr ? metrics.horizontalAdvance(group->text) : 0;
            return {option->rect.left() + GroupTitleLeft, option->rect.top(),
                    width + 2 * (GroupTitlePadding + GroupTitleMargin), metrics.height()};
        }
        default:
            break;
        }
    }
    return QProxyStyle::subControlRect(control, option, part, widget);
}

QRect FlatStyle::subElementRect(SubElement element, const QStyleOption* option,
                                const QWidget* widget) const {
    if (element == SE_LineEditContents && qobject_cast<const TFlatEdit*>(widget) != nullptr) {
        return option->rect.adjusted(1 + EditPadding, 1, -(1 + EditPadding), -1);
    }
    return QProxyStyle::subElementRect(element, option, widget);
}

int FlatStyle::pixelMetric(PixelMetric metric, const QStyleOption* option,
                           const QWidget* widget) const {
    if (metric == PM_DefaultFrameWidth && (qobject_cast<const TFlatEdit*>(widget) != nullptr ||
                                           qobject_cast<const TFlatListBox*>(widget) != nullptr)) {
        return 1;
    }
    return QProxyStyle::pixelMetric(metric, option, widget);
}

// A disabled edit shows its text in the mid tone of its palette.
TFlatEdit::TFlatEdit(QWidget* parent) : QLineEdit(parent) {
    QPalette colours = palette();
    colours.setColor(QPalette::Disabled, QPalette::Text, colours.color(QPalette::Mid));
    setPalette(colours);
}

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

// A disabled box stays white inside, its text and edit included.
TFlatComboBox::TFlatComboBox(QWidget* parent, bool editable, QAbstractItemModel* entries)
    : QComboBox(parent) {
    QPalette colours = palette();
    colours.setColor(QPalette::Disabled, QPalette::Base,
                     colours.color(QPalette::Active, QPalette::Base));
    setPalette(colours);
    setFocusPolicy(Qt::StrongFocus);
    // The entries first: the size policy below makes the list, which then takes them once rather
    // than an empty list of its own first; and before the edit, so that its completer is made once,
    // on them.
    if (entries != nullptr) {
        setModel(entries);
    }
    // A flat box is placed with its size given, so it never needs the width of its longest entry,
    // which Qt would otherwise measure over every entry as the box is made.
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    setEditable(editable);
    setInsertPolicy(QComboBox::NoInsert);
    setMaxVisibleItems(8);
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
    if (delegate_ != nullptr) {
        delegate_->setHeight(height);
    }
}

// The list is given its entry height when it first drops down: setting a delegate earlier would
// build the list, its frame and scroll bars for every box of the window before it is shown.
void TFlatComboBox::showPopup() {
    if (delegate_ == nullptr) {
        delegate_ = new FixedHeightDelegate(entryHeight_, this);
        setItemDelegate(delegate_);
    }
    QComboBox::showPopup();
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
