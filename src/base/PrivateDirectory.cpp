#include "base/PrivateDirectory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {
constexpr QFile::Permissions OwnerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
constexpr QFile::Permissions Others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                                      QFile::WriteOther | QFile::ExeOther;
} // namespace

bool MakePrivateDirectory(const QString& path, QString* problem)
{
    const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    // The missing folders, from the top: each made 0700 at once, so none is ever open.
    QStringList missing;
    for (QString at = absolute; !QFileInfo::exists(at);) {
        missing.prepend(at);
        const QString up = QFileInfo(at).path();
        if (up == at)
            break;
        at = up;
    }
    for (const QString& folder : missing) {
        if (!QDir().mkdir(folder, OwnerOnly) && !QFileInfo(folder).isDir()) {
            if (problem)
                *problem = QStringLiteral("不能建立文件夹 ") + folder;
            return false;
        }
    }
    const QFileInfo made(absolute);
    if (!made.isDir()) {
        if (problem)
            *problem = absolute + QStringLiteral(" 不是文件夹");
        return false;
    }
    if ((made.permissions() & Others) && !QFile::setPermissions(absolute, made.permissions() & ~Others)) {
        if (problem)
            *problem = QStringLiteral("不能收紧文件夹的权限 ") + absolute;
        return false;
    }
    return true;
}
