#pragma once

// The windows as the program makes them at start: the main window alone. The magic window and
// the About window are made by the main window, which owns them, when they are first shown.

#include "ui/Velmora.h"

class EditorWindows {
public:
    EditorWindows();
    TfrmVelmora& main() { return frmVelmora_; }

private:
    TfrmVelmora frmVelmora_;
};
