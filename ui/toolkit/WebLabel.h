#pragma once

#include <QColor>
#include <QLabel>
#include <QUrl>
#include <functional>

// A label that opens its address with the desktop's URL opener when clicked: a web address in
// the browser, a mailto address in the mail program. It colours itself on hover and while
// pressed, and its hint is its caption.
class TWebLabel : public QLabel {
    Q_OBJECT
public:
    using Opener = std::function<bool(const QUrl&)>;

    explicit TWebLabel(QWidget* parent = nullptr);

    QString site() const { return site_; }
    void setSite(const QString& site) { site_ = site; }
    void setCaption(const QString& caption);

    QColor fontColor() const { return fontColor_; }
    QColor hoverColor() const { return hoverColor_; }
    QColor clickColor() const { return clickColor_; }
    QColor currentColor() const;

    // Replaces the desktop's opener, for tests; an empty opener restores it.
    static void setOpener(Opener opener);

signals:
    void loadFailed(const QString& message);

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void paintIn(const QColor& color);

    QString site_;
    QColor fontColor_{Qt::blue};
    QColor hoverColor_{Qt::magenta}; // fuchsia
    QColor clickColor_{Qt::red};
    QColor remembered_;
    bool pressed_ = false;
};
