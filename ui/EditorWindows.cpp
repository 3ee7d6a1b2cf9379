/*
 * Constructs the main window as a member, so QApplication must exist first.
 */
#include "ui/EditorWindows.h"

EditorWindows::EditorWindows() = default;
