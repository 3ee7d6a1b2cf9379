#pragma once

// The flat-look control pack: standard Qt controls drawn flat, with one border colour and a
// focus colour for buttons.

#include <QColor>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QProxyStyle>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleOption>
#include <QStyledItemDelegate>

class QTabBar;

// List entries of one fixed height, as the flat controls draw them.
class FixedHeightDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    FixedHeightDelegate(int height, QObject* parent)
        : QStyledItemDelegate(parent), height_(height) {}

    void setHeight(int height) { height_ = height; }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return {QStyledItemDelegate::sizeHint(option, index).width(), height_};
    }

private:
    int height_;
};

namespace FlatColors {
inline const QColor Focused{143, 183, 207};
inline const QColor Border{160, 150, 131}; // highlight and shadow alike
} // namespace FlatColors

// The application's style: the base style, with the flat controls drawn flat (one-pixel borders
// of the border colour, a line edit on the button face, a group's frame broken by its title).
class FlatStyle : public QProxyStyle {
    Q_OBJECT
public:
    explicit FlatStyle(QStyle* base);

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                            QPainter* painter, const QWidget* widget) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override;
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl part,
                         const QWidget* widget) const override;
    QRect subElementRect(SubElement element, const QStyleOption* option,
                         const QWidget* widget) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption* option,
                    const QWidget* widget) const override;

private:
    void drawGroup(const QStyleOptionGroupBox& group, QPainter* painter,
                   const QWidget* widget) const;

    QStyle* dropDown_;
};

// A single-line edit whose typing limit bounds only what the user types or pastes. Text set by
// code is kept whole, also when it is longer; the user may then shorten it but not lengthen it.
class TFlatEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TFlatEdit(QWidget* parent = nullptr);

    int typingLimit() const { return typingLimit_; }
    void setTypingLimit(int limit) { typingLimit_ = limit; } // 0: no limit

protected:
    bool event(QEvent* event) override;

private:
    int typingLimit_ = 0;
};

// A drop-down box with an editable text part; typing never adds an entry, so a box's position is
// always a position of its list. The mouse wheel turns its entries only while it has the focus:
// a wheel turned to scroll past it changes nothing.
class TFlatComboBox : public QComboBox {
    Q_OBJECT
public:
    // entries: a model of the list, shared with other boxes; none for a list of its own.
    explicit TFlatComboBox(QWidget* parent = nullptr, bool editable = true,
                           QAbstractItemModel* entries = nullptr);

    int entryHeight() const { return entryHeight_; }
    void setEntryHeight(int height);

    void showPopup() override;

protected:
    void wheelEvent(QWheelEvent* event) override;

private:
    int entryHeight_ = 13;
    FixedHeightDelegate* delegate_ = nullptr;
};

class TFlatButton : public QPushButton {
    Q_OBJECT
public:
    explicit TFlatButton(const QString& caption, QWidget* parent = nullptr);

    QColor colorFocused() const { return FlatColors::Focused; }
    QColor colorHighlight() const { return FlatColors::Border; }
    QColor colorShadow() const { return FlatColors::Border; }

protected:
    void paintEvent(QPaintEvent* event) override;
};

class TFlatGroupBox : public QGroupBox {
    Q_OBJECT
public:
    explicit TFlatGroupBox(const QString& caption, QWidget* parent = nullptr);
};

class TFlatRadioButton : public QRadioButton {
    Q_OBJECT
public:
    explicit TFlatRadioButton(const QString& caption, QWidget* parent = nullptr);
};

// Makes a tab bar highlight the tab under the mouse, as a hot-tracking page control does.
void HotTrackTabs(QTabBar* bar);

class TFlatListBox : public QListWidget {
    Q_OBJECT
public:
    explicit TFlatListBox(QWidget* parent = nullptr);

    void setEntryHeight(int height);
};
