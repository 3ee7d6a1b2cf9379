// The editor started as its program starts it, ended once its first frame is painted.

#include "FirstFrame.h"
#include "ui/AboutNEStenRocknesNESticle.h"
#include "ui/VMMagic.h"
#include "ui/Velmora.h"
#include "ui/toolkit/Desktop.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    PrepareApplication(application, QStringLiteral("Velmora Vazode"));

    TfrmVelmora frmVelmora;
    auto* frmVMMagic = new TfrmVMMagic(&frmVelmora);
    auto* frmAboutNESticleNEStenRocknes = new TfrmAboutNESticleNEStenRocknes(&frmVelmora);
    frmVelmora.setSideWindows(frmVMMagic, frmAboutNESticleNEStenRocknes);

    new FirstFrameReport(&frmVelmora);
    frmVelmora.show();
    return QApplication::exec();
}
