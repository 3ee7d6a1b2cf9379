// A face that reaches past the game for the file layer: it must not build.
#include "layout/OpenSaveState.h"
#include "savestate/WholeFile.h"
