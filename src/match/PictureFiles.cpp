/*
 * Turns a list of paths into picture files. A folder is walked together with every folder below it
 * for files matching `Endings`, and each folder's finds are sorted before they are added. Any
 * other path that exists, or is a symbolic link, is kept as given, and the output follows the
 * order of `paths`.
 */
#include "match/PictureFiles.h"

#include <QDirIterator>
#include <QFileInfo>
#include <algorithm>

QStringList PictureFiles(const QStringList& paths, QStringList* missing)
{
    static const QStringList Endings{QStringLiteral("*.jpg"), QStringLiteral("*.jpeg"), QStringLiteral("*.png"),
                                     QStringLiteral("*.webp"), QStringLiteral("*.bmp"), QStringLiteral("*.gif")};
    QStringList files;
    for (const QString& path : paths) {
        const QFileInfo info(path);
        if (info.isDir()) {
            QStringList found;
            QDirIterator it(path, Endings, QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext())
                found << it.next();
            std::sort(found.begin(), found.end());
            files << found;
        } else if (info.exists() || info.isSymLink()) {
            files << path;
        } else if (missing) {
            *missing << path;
        }
    }
    return files;
}
