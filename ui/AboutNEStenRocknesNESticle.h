#pragma once

// The About window: the application's title and a few words about the editor.

#include <QDialog>

class QLabel;
class TRxGradientCaption;

class TfrmAboutNESticleNEStenRocknes : public QDialog {
    Q_OBJECT
public:
    static constexpr QSize ClientSize{313, 256};

    explicit TfrmAboutNESticleNEStenRocknes(QWidget* parent = nullptr);

    void FormCreate();
    void cmdCloseClick();

    QLabel* lblName = nullptr;
    TRxGradientCaption* RxGradientCaption1 = nullptr;
};
