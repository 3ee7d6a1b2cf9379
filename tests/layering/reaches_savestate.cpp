// A toolkit file that reaches for the save-state bytes: it must not build.
#include "savestate/ByteCycles.h"
#include "ui/toolkit/FlatControls.h"
