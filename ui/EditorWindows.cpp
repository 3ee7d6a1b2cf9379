#include "ui/EditorWindows.h"

#include "ui/AboutNEStenRocknesNESticle.h"
#include "ui/VMMagic.h"

EditorWindows::EditorWindows() {
    auto* frmVMMagic = new TfrmVMMagic(&frmVelmora_);
    auto* frmAboutNESticleNEStenRocknes = new TfrmAboutNESticleNEStenRocknes(&frmVelmora_);
    frmVelmora_.setSideWindows(frmVMMagic, frmAboutNESticleNEStenRocknes);
}
