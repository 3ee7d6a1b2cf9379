/*
 * Turns a path as Qt shows it back into the bytes on disk. Without U+FFFD it is simply encoded;
 * otherwise it is rebuilt from the left, because each doubtful component is looked up in the
 * folder resolved so far.
 */
#include "ui/toolkit/NativePath.h"

#include <QFile>
#include <QList>
#include <dirent.h>
#include <memory>

namespace {

// The entries of the folder whose names Qt shows as shown.
QList<QByteArray> EntriesShownAs(const QByteArray& folder, const QString& shown) {
    QList<QByteArray> matches;
    const std::unique_ptr<DIR, int (*)(DIR*)> entries(::opendir(folder.constData()), ::closedir);
    if (!entries) {
        // A folder that cannot be opened gives no match, and the component then keeps its encoded
        // name.
        return matches;
    }
    while (const dirent* entry = ::readdir(entries.get())) {
        const QByteArray name(entry->d_name);
        if (QFile::decodeName(name) == shown) {
            matches << name;
        }
    }
    return matches;
}

} // namespace

NativePath ResolveNativePath(const QString& fileName) {
    if (!fileName.contains(QChar::ReplacementCharacter)) {
        return {QFile::encodeName(fileName)};
    }
    const QStringList components = fileName.split(QLatin1Char('/'));
    QByteArray resolved;
    for (qsizetype i = 0; i < components.size(); ++i) {
        const QString& component = components[i];
        QByteArray native = QFile::encodeName(component);
        if (component.contains(QChar::ReplacementCharacter)) {
            // A relative path starts in the current folder. An absolute one has an empty first
            // component, so for the second one resolved is still empty and the root is searched.
            const QByteArray folder =
                i == 0 ? QByteArray(".") : (resolved.isEmpty() ? QByteArray("/") : resolved);
            const QList<QByteArray> matches = EntriesShownAs(folder, component);
            if (matches.size() > 1) {
                return {QFile::encodeName(fileName), true};
            }
            if (matches.size() == 1) {
                native = matches.first();
            }
        }
        if (i > 0) {
            resolved += '/';
        }
        resolved += native;
    }
    return {resolved};
}
