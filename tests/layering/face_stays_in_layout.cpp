// A face that keeps to the game's layer: it builds, so the one above fails for what it includes
// and for nothing else.
#include "layout/Backups.h"
#include "layout/FieldAccess.h"
#include "layout/KindChoice.h"
#include "layout/OpenSaveState.h"
#include "layout/QuickActions.h"
#include "layout/StateStorage.h"
