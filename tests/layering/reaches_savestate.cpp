// A toolkit file that reaches for the save-state bytes: it must not build.
#include "savestate/Functions.h"
#include "ui/toolkit/FlatControls.h"
