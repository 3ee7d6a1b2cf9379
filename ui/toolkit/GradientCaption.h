#pragma once

#include <QColor>
#include <QFont>
#include <QPoint>
#include <QWidget>

class QMenu;
class QToolButton;

// A title bar drawn by the form itself: a horizontal gradient in a number of steps from a start
// colour towards the desktop's caption colour, the caption text in its own font, the form's icon
// with its system menu (Move, Close) and a close box. Dragging the bar moves the form.
//
// The form is drawn without the window manager's frame; Mount places the bar at the top of the
// form, returns the client area below it, and draws a one-pixel outline round the form so that
// it keeps an edge on a light desktop. Alt+Space opens the system menu, as on a framed window.
class TRxGradientCaption : public QWidget {
    Q_OBJECT
public:
    static constexpr int BarHeight = 20;
    // Qt knows no caption colour of the desktop, so the gradient ends at the classic one.
    static constexpr QColor ClassicActiveCaption{10, 36, 106};
    static constexpr QColor OutlineColor{64, 64, 64};

    explicit TRxGradientCaption(QWidget* form);

    // Makes the form frameless and fixed in size, with this bar above a client area of the given
    // size, which it returns.
    QWidget* Mount(QSize clientSize);

    QColor startColor() const { return startColor_; }
    void setStartColor(const QColor& color);
    QColor endColor() const { return endColor_; }
    void setEndColor(const QColor& color);
    int gradientSteps() const { return gradientSteps_; }
    void setGradientSteps(int steps);
    QString formCaption() const { return formCaption_; }
    void setFormCaption(const QString& caption);
    QFont captionFont() const { return captionFont_; }
    void setCaptionFont(const QFont& font);
    QColor captionColor() const { return captionColor_; }
    void setCaptionColor(const QColor& color);

    // The colour of the gradient step that covers column x.
    QColor colorAt(int x) const;

    QMenu* systemMenu() const { return systemMenu_; }
    bool isKeyboardMoving() const { return keyboardMoving_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QColor stepColor(int step) const;
    void showSystemMenu();
    void startKeyboardMove();
    void stopKeyboardMove();
    QRect textArea() const;

    QWidget* form_;
    QColor startColor_{48, 144, 207};
    QColor endColor_ = ClassicActiveCaption;
    int gradientSteps_ = 128;
    QString formCaption_;
    QFont captionFont_;
    QColor captionColor_{Qt::white};
    QToolButton* iconButton_;
    QToolButton* closeBox_;
    QMenu* systemMenu_;
    QWidget* outline_ = nullptr;
    bool dragging_ = false;
    QPoint dragOffset_;
    bool keyboardMoving_ = false;
};
