#include "ui/AboutNEStenRocknesNESticle.h"

#include "ui/toolkit/FailureReport.h"
#include "ui/toolkit/GradientCaption.h"
#include "ui/toolkit/MessageBox.h"

#include <QLabel>
#include <QPushButton>

TfrmAboutNESticleNEStenRocknes::TfrmAboutNESticleNEStenRocknes(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmAboutNESticleNEStenRocknes"));
    setWindowTitle(QStringLiteral("About"));
    RxGradientCaption1 = new TRxGradientCaption(this);
    RxGradientCaption1->setStartColor(QColor(255, 0, 0));
    RxGradientCaption1->setGradientSteps(128);
    RxGradientCaption1->setFormCaption(windowTitle());
    QWidget* client = RxGradientCaption1->Mount(ClientSize);

    lblName = new QLabel(client);
    lblName->setObjectName(QStringLiteral("lblName"));
    lblName->move(8, 56);

    auto* cmdClose = new QPushButton(QStringLiteral("OK"), client);
    cmdClose->setObjectName(QStringLiteral("cmdClose"));
    cmdClose->setGeometry(0, 222, 313, 33);
    ConnectHandler(cmdClose, &QPushButton::clicked, this,
                   &TfrmAboutNESticleNEStenRocknes::cmdCloseClick);
    FormCreate();
}

void TfrmAboutNESticleNEStenRocknes::FormCreate() {
    lblName->setText(ApplicationTitle());
    lblName->adjustSize();
}

void TfrmAboutNESticleNEStenRocknes::cmdCloseClick() {
    done(QDialog::Accepted);
}
