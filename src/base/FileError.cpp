#include "base/FileError.h"

#include <QtGlobal>
#include <cerrno>

QString FileErrorReason(int error)
{
    switch (error) {
    case ENOSPC:
        return QStringLiteral("磁盘已满");
#ifdef EDQUOT
    case EDQUOT:
        return QStringLiteral("磁盘配额已用完");
#endif
    case EFBIG:
        return QStringLiteral("文件超过了允许的大小");
    case EACCES:
    case EPERM:
        return QStringLiteral("没有写入权限");
    case EROFS:
        return QStringLiteral("磁盘是只读的");
    case ENOENT:
        return QStringLiteral("文件夹不存在");
    case ENOTDIR:
        return QStringLiteral("路径中有一段不是文件夹");
    case EISDIR:
        return QStringLiteral("是文件夹，不是普通文件");
    case EIO:
        return QStringLiteral("磁盘读写出错");
    default:
        return qt_error_string(error);
    }
}

bool MeansNoRoom(const QString& reason)
{
    return reason == FileErrorReason(ENOSPC) || reason == FileErrorReason(EFBIG)
#ifdef EDQUOT
           || reason == FileErrorReason(EDQUOT)
#endif
        ;
}
