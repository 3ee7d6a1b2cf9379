// Starts the editor: the title first, then the three windows in their order, then the loop.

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

    frmVelmora.show();
    return QApplication::exec();
}
