#pragma once

#include <QByteArray>
#include <QString>

// The bytes of the path that the user chose in a dialog.
//
// Qt shows a file name that is not UTF-8 with U+FFFD in place of each stray byte, and
// QFile::encodeName cannot give those bytes back: it would name another file. A component that
// holds U+FFFD is therefore looked up in its folder: the one entry whose name reads as the chosen
// one. When several entries read alike, the choice cannot be told apart and is ambiguous.
struct NativePath {
    QByteArray path;
    bool ambiguous = false;
};

NativePath ResolveNativePath(const QString& fileName);
