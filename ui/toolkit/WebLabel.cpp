/*
 * Shows a link as coloured text and opens its address when the left button is released. The mouse
 * handlers change the text colour in the palette, where currentColor reads it back. A press sets
 * pressed_ and remembered_ for the release that follows. The opener is shared by all labels.
 */
#include "ui/toolkit/WebLabel.h"

#include <QDesktopServices>
#include <QMouseEvent>

namespace {

TWebLabel::Opener opener;

bool Open(const QUrl& url) {
    return opener ? opener(url) : QDesktopServices::openUrl(url);
}

} // namespace

TWebLabel::TWebLabel(QWidget* parent) : QLabel(parent) {
    setCursor(Qt::PointingHandCursor);
    setAlignment(Qt::AlignCenter);
    setWordWrap(true);
    setAttribute(Qt::WA_TranslucentBackground);
    paintIn(fontColor_);
}

void TWebLabel::setOpener(Opener replacement) {
    opener = std::move(replacement);
}

void TWebLabel::setCaption(const QString& caption) {
    setText(caption);
    setToolTip(caption);
}

QColor TWebLabel::currentColor() const {
    return palette().color(QPalette::WindowText);
}

void TWebLabel::paintIn(const QColor& color) {
    QPalette colours = palette();
    colours.setColor(QPalette::WindowText, color);
    setPalette(colours);
}

void TWebLabel::enterEvent(QEnterEvent*) {
    paintIn(hoverColor_);
}

void TWebLabel::leaveEvent(QEvent*) {
    // Leaving with the button held keeps the click colour; the release restores the remembered
    // one.
    if (!pressed_) {
        paintIn(fontColor_);
    }
}

void TWebLabel::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    pressed_ = true;
    remembered_ = currentColor();
    paintIn(clickColor_);
}

// The label holds the mouse from the press, so the release opens the link wherever it happens.
void TWebLabel::mouseReleaseEvent(QMouseEvent* event) {
    // A release without a left press on this label before it opens nothing.
    if (event->button() != Qt::LeftButton || !pressed_) {
        return;
    }
    pressed_ = false;
    paintIn(remembered_);
    if (!Open(QUrl(site_))) {
        emit loadFailed(QStringLiteral("Unable to load browser"));
    }
}
