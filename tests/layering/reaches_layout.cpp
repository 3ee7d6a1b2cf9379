// A toolkit file that reaches for the game's layout: it must not build.
#include "layout/FieldTable.h"
#include "ui/toolkit/FlatControls.h"
