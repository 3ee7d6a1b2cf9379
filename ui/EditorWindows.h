#pragma once

// The three windows as the program makes them at start: the main window, then the magic window,
// then the About window, both side windows owned by the main one.

#include "ui/Velmora.h"

class EditorWindows {
public:
    EditorWindows();
    TfrmVelmora& main() { return frmVelmora_; }

private:
    TfrmVelmora frmVelmora_;
};
