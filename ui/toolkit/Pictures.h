#pragma once

#include <QIcon>
#include <QPixmap>

// The editor's own pictures, drawn rather than shipped.
QIcon EditorIcon();              // 32 x 32
QPixmap PartyMemberImage(int n); // 16 x 16, members 1 to 4
QIcon AboutIcon();               // 16 x 16
