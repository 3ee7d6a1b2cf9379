// A toolkit file that keeps to the toolkit and Qt: it builds, so the two above fail for what they
// include and for nothing else.
#include "ui/toolkit/FlatControls.h"
