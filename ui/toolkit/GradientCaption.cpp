/*
 * Builds a title bar from plain widgets and ties it to a frameless form. The constructor wires the
 * icon menu, the close box and the Alt+Space shortcut to the form; Mount then fixes the form's
 * size, lays bar and client area one above the other and puts the outline over both. Painting and
 * colorAt share stepColor, so a queried colour matches the painted one. The form is moved either
 * by a mouse drag or by a keyboard mode that holds the keyboard grab until a key or a mouse press
 * on the bar ends it.
 */
#include "ui/toolkit/GradientCaption.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QShortcut>
#include <QStyle>
#include <QStyleOptionToolButton>
#include <QToolButton>
#include <QWindow>

namespace {

int Blend(int from, int to, int step, int steps) {
    // Dividing by steps - 1 makes the last step land exactly on the end value: from 48 to 10 in
    // 128 steps, step 64 gives 29 and step 127 gives 10. A single step would divide by zero, so it
    // takes the start value.
    return steps <= 1 ? from : from + (to - from) * step / (steps - 1);
}

// The one-pixel edge of a frameless form, drawn above everything else on it and letting every
// mouse event through to what lies below.
class FormOutline : public QWidget {
public:
    explicit FormOutline(QWidget* form) : QWidget(form) {
        setObjectName(QStringLiteral("formOutline"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setPen(TRxGradientCaption::OutlineColor);
        // A one-pixel pen draws the right and bottom lines one pixel beyond the rectangle's size,
        // so it is shrunk by one to keep them inside the widget.
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
};

// The form's icon, drawn alone whether hovered, pressed or showing its menu: no panel and no menu
// arrow. Painted here rather than by a style sheet, whose style the window would otherwise build
// at start for this one button.
class IconButton : public QToolButton {
public:
    using QToolButton::QToolButton;

protected:
    void paintEvent(QPaintEvent*) override {
        QStyleOptionToolButton option;
        initStyleOption(&option);
        option.state &= ~(QStyle::State_Sunken | QStyle::State_On);
        QPainter painter(this);
        style()->drawControl(QStyle::CE_ToolButtonLabel, &option, &painter, this);
    }
};

} // namespace

TRxGradientCaption::TRxGradientCaption(QWidget* form)
    : QWidget(form), form_(form), iconButton_(new IconButton(this)),
      closeBox_(new QToolButton(this)), systemMenu_(new QMenu(this)) {
    setObjectName(QStringLiteral("RxGradientCaption1"));
    captionFont_ = font();
    captionFont_.setBold(true);
    // The title is copied once here; a later change of it reaches the bar only through
    // setFormCaption.
    formCaption_ = form->windowTitle();

    systemMenu_->addAction(tr("Move"), this, &TRxGradientCaption::startKeyboardMove);
    systemMenu_->addSeparator();
    systemMenu_->addAction(tr("Close"), form_, &QWidget::close);

    iconButton_->setObjectName(QStringLiteral("systemMenuButton"));
    iconButton_->setAutoRaise(true);
    iconButton_->setIconSize({16, 16});
    iconButton_->setFocusPolicy(Qt::NoFocus);
    iconButton_->setMenu(systemMenu_);
    iconButton_->setPopupMode(QToolButton::InstantPopup);

    closeBox_->setObjectName(QStringLiteral("closeBox"));
    closeBox_->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
    closeBox_->setFocusPolicy(Qt::NoFocus);
    connect(closeBox_, &QToolButton::clicked, form_, &QWidget::close);

    // Owned by the form with window context, so the key works whichever control of the form has
    // the focus.
    auto* systemMenuKey = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Space), form_);
    systemMenuKey->setContext(Qt::WindowShortcut);
    connect(systemMenuKey, &QShortcut::activated, this, &TRxGradientCaption::showSystemMenu);
}

QWidget* TRxGradientCaption::Mount(QSize clientSize) {
    // Only the window type survives from the old flags; other hints are dropped. Qt hides a
    // visible window when its flags change, so mount before showing the form.
    form_->setWindowFlags((form_->windowFlags() & Qt::WindowType_Mask) | Qt::FramelessWindowHint);
    form_->setFixedSize(clientSize.width(), clientSize.height() + BarHeight);
    setGeometry(0, 0, clientSize.width(), BarHeight);
    auto* client = new QWidget(form_);
    client->setObjectName(QStringLiteral("clientArea"));
    client->setGeometry(0, BarHeight, clientSize.width(), clientSize.height());
    // The icon is taken at this moment, so the form needs its window icon before Mount.
    iconButton_->setIcon(form_->windowIcon());
    outline_ = new FormOutline(form_);
    outline_->setGeometry(form_->rect());
    form_->installEventFilter(this);
    return client;
}

// Keeps the outline above the controls created after it.
bool TRxGradientCaption::eventFilter(QObject* watched, QEvent* event) {
    if (watched == form_ && outline_ != nullptr &&
        (event->type() == QEvent::Show || event->type() == QEvent::ChildAdded)) {
        outline_->raise();
    }
    // The base filter lets the event through, so the form still handles it.
    return QWidget::eventFilter(watched, event);
}

void TRxGradientCaption::showSystemMenu() {
    systemMenu_->popup(iconButton_->mapToGlobal(iconButton_->rect().bottomLeft()));
}

void TRxGradientCaption::setStartColor(const QColor& color) {
    startColor_ = color;
    update();
}

void TRxGradientCaption::setEndColor(const QColor& color) {
    endColor_ = color;
    update();
}

void TRxGradientCaption::setGradientSteps(int steps) {
    // At least one step, because paintEvent divides by this count.
    gradientSteps_ = std::max(1, steps);
    update();
}

void TRxGradientCaption::setFormCaption(const QString& caption) {
    formCaption_ = caption;
    update();
}

void TRxGradientCaption::setCaptionFont(const QFont& font) {
    captionFont_ = font;
    update();
}

void TRxGradientCaption::setCaptionColor(const QColor& color) {
    captionColor_ = color;
    update();
}

// Step s covers the columns from s * width / steps up to the next step's first column.
QColor TRxGradientCaption::colorAt(int x) const {
    const int w = std::max(1, width());
    const int column = std::clamp(x, 0, w - 1);
    // The inverse of the strip edges in paintEvent. With 10 columns and 4 steps the strips start
    // at 0, 2, 5 and 7: column 4 gives 19 / 10 = step 1, column 5 gives 23 / 10 = step 2.
    return stepColor(((column + 1) * gradientSteps_ - 1) / w);
}

QColor TRxGradientCaption::stepColor(int step) const {
    return QColor(Blend(startColor_.red(), endColor_.red(), step, gradientSteps_),
                  Blend(startColor_.green(), endColor_.green(), step, gradientSteps_),
                  Blend(startColor_.blue(), endColor_.blue(), step, gradientSteps_));
}

void TRxGradientCaption::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const int w = width();
    for (int step = 0; step < gradientSteps_; ++step) {
        const int left = step * w / gradientSteps_;
        // Each strip ends where the next begins, so rounding leaves no gap. With more steps than
        // columns some strips are empty and paint nothing.
        const int right = (step + 1) * w / gradientSteps_;
        painter.fillRect(left, 0, right - left, height(), stepColor(step));
    }
    painter.setFont(captionFont_);
    painter.setPen(captionColor_);
    painter.drawText(textArea(), Qt::AlignVCenter | Qt::AlignLeft, formCaption_);
}

QRect TRxGradientCaption::textArea() const {
    const int left = iconButton_->geometry().right() + 4;
    // In a bar 400 wide the icon ends at column 19 and the close box starts at 382, so the text
    // gets 357 columns from 23, leaving two free before the box.
    return {left, 0, closeBox_->geometry().left() - left - 2, height()};
}

void TRxGradientCaption::resizeEvent(QResizeEvent*) {
    iconButton_->setGeometry(2, (height() - 18) / 2, 18, 18);
    closeBox_->setGeometry(width() - 18, (height() - 16) / 2, 16, 16);
}

void TRxGradientCaption::mousePressEvent(QMouseEvent* event) {
    // Any button ends a keyboard move first, so the grab is not held during a drag.
    if (keyboardMoving_) {
        stopKeyboardMove();
    }
    if (event->button() != Qt::LeftButton) {
        return;
    }
    // The window manager moves the window where it can; elsewhere (and on the offscreen
    // platform) the bar follows the pointer itself.
    QWindow* handle = form_->windowHandle();
    if (handle != nullptr && handle->startSystemMove()) {
        return;
    }
    dragging_ = true;
    // Keeps the grabbed point under the pointer: pressed at (510, 305) with the form at (500,
    // 300), the offset is (10, 5), and a pointer at (530, 325) puts the form at (520, 320).
    dragOffset_ = event->globalPosition().toPoint() - form_->pos();
}

void TRxGradientCaption::mouseMoveEvent(QMouseEvent* event) {
    if (dragging_) {
        form_->move(event->globalPosition().toPoint() - dragOffset_);
    }
}

void TRxGradientCaption::mouseReleaseEvent(QMouseEvent*) {
    dragging_ = false;
}

void TRxGradientCaption::startKeyboardMove() {
    keyboardMoving_ = true;
    setFocusPolicy(Qt::StrongFocus);
    setFocus();
    // The grab sends every key to the bar until stopKeyboardMove releases it, so each way out of
    // this mode must go through that method.
    grabKeyboard();
}

void TRxGradientCaption::stopKeyboardMove() {
    keyboardMoving_ = false;
    releaseKeyboard();
    setFocusPolicy(Qt::NoFocus);
}

void TRxGradientCaption::keyPressEvent(QKeyEvent* event) {
    if (!keyboardMoving_) {
        QWidget::keyPressEvent(event);
        return;
    }
    // Arrow keys move the form by 8 pixels, or by 1 with Ctrl for fine placing.
    const int step = event->modifiers().testFlag(Qt::ControlModifier) ? 1 : 8;
    switch (event->key()) {
    case Qt::Key_Left:
        form_->move(form_->pos() + QPoint(-step, 0));
        break;
    case Qt::Key_Right:
        form_->move(form_->pos() + QPoint(step, 0));
        break;
    case Qt::Key_Up:
        form_->move(form_->pos() + QPoint(0, -step));
        break;
    case Qt::Key_Down:
        form_->move(form_->pos() + QPoint(0, step));
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        stopKeyboardMove();
        break;
    // Other keys are swallowed during the move and do not reach the form.
    default:
        break;
    }
}
