#pragma once

// The About window: a banner, the application's title, a few words about the editor and two
// links to its maker.

#include "ui/toolkit/SideWindow.h"

#include <QByteArray>

class QLabel;
class QPushButton;
class TRxGradientCaption;
class TWebLabel;

class TfrmAboutNESticleNEStenRocknes : public TSideWindow {
    Q_OBJECT
public:
    static constexpr QSize ClientSize{313, 256};

    explicit TfrmAboutNESticleNEStenRocknes(QWidget* parent = nullptr);

    void FormCreate();
    void cmdCloseClick();

    // Shows a JPEG picture as the banner; one that cannot be decoded leaves the banner empty.
    void showBanner(const QByteArray& jpeg);

    QLabel* Image1 = nullptr;
    QLabel* lblName = nullptr;
    TWebLabel* WebLabel1 = nullptr;
    QLabel* Label1 = nullptr;
    TWebLabel* WebLabel2 = nullptr;
    QPushButton* cmdClose = nullptr;
    TRxGradientCaption* RxGradientCaption1 = nullptr;

private:
    TWebLabel* createLink(const char* name, QRect place, const QString& caption,
                          const QString& site);

    QWidget* client_ = nullptr;
};

// The description shown in the window, its lines separated by carriage return and line feed.
QString AboutDescription();
