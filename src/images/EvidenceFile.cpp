#include "images/EvidenceFile.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QStringDecoder>
#include <algorithm>

#include "base/FileReplacer.h"
#include "base/RegularFile.h"
#include "base/TextCodec.h"
#include "images/DecodeBudget.h"
#include "images/EvidencePicture.h"
#include "images/Thumbnail.h"

namespace {

constexpr std::size_t LongestItemNumber = 32;
// Longer than any path a file system takes: anything bigger was not written here.
constexpr qint64 LongestOriginalBytes = 64 * 1024;
// What may follow a JPEG's end marker (padding some writers add).
constexpr qsizetype TrailingBytes = 4096;

EvidenceCheck Unusable(const QString& reason)
{
    return {EvidenceCheck::State::Unusable, reason};
}

} // namespace

bool IsEvidenceItemNumber(const std::string& itemNumber)
{
    return !itemNumber.empty() && itemNumber.size() <= LongestItemNumber &&
           std::all_of(itemNumber.begin(), itemNumber.end(), [](char c) { return c >= '0' && c <= '9'; });
}

QString EvidencePath(const QString& dataDirectory, const std::string& itemNumber)
{
    if (dataDirectory.isEmpty() || !IsEvidenceItemNumber(itemNumber))
        return {};
    return dataDirectory + QStringLiteral("/evidence/") + QString::fromLatin1(itemNumber) + QStringLiteral(".jpg");
}

namespace {

// evidence/<item number>.original beside the picture; empty when the picture has no path.
QString OriginalNotePath(const QString& dataDirectory, const std::string& itemNumber)
{
    QString path = EvidencePath(dataDirectory, itemNumber);
    if (!path.isEmpty())
        path.replace(path.size() - 4, 4, QStringLiteral(".original"));
    return path;
}

} // namespace

QString WriteEvidenceOriginal(const QString& dataDirectory, const std::string& itemNumber,
                              const QString& originalPath)
{
    const QString path = OriginalNotePath(dataDirectory, itemNumber);
    if (path.isEmpty())
        return QStringLiteral("商品编号不是数字");
    return WriteEvidenceFile(path, originalPath.toUtf8());
}

QString EvidenceOriginal(const QString& dataDirectory, const std::string& itemNumber)
{
    const QString note = OriginalNotePath(dataDirectory, itemNumber);
    if (note.isEmpty() || KindOfPath(FromQt(EvidencePath(dataDirectory, itemNumber))) != PathKind::RegularFile)
        return {};
    QFile file;
    if (!OpenRegularFile(FromQt(note), file) || file.size() > LongestOriginalBytes)
        return {};
    const QByteArray bytes = file.read(LongestOriginalBytes);
    QStringDecoder utf8(QStringConverter::Utf8);
    const QString path = utf8(bytes);
    if (utf8.hasError() || path.isEmpty() || path.contains(QChar(0)) || path.contains(QLatin1Char('\n')))
        return {};
    return path;
}

QString WriteEvidenceFile(const QString& path, const QByteArray& bytes)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        return QStringLiteral("不能建立文件夹 ") + folder;
    // A folder or a pipe at the path is left alone, never replaced.
    QString why;
    return FileReplacer::Replace(path, bytes, &why) ? QString() : why;
}

EvidenceCheck CheckEvidenceBytes(const QByteArray& bytes)
{
    if (bytes.size() >= EvidenceBytesLimit)
        return Unusable(QStringLiteral("文件过大：%1 字节，须小于 %2 字节").arg(bytes.size()).arg(EvidenceBytesLimit));
    if (bytes.isEmpty())
        return Unusable(QStringLiteral("文件是空的"));
    QByteArray data = bytes;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QByteArray format;
    {
        QImageReader reader(&buffer);
        reader.setDecideFormatFromContent(true);
        format = reader.format();
    }
    if (format.isEmpty())
        return Unusable(QStringLiteral("不是图片"));
    // A JPEG cut short still decodes, its missing part grey: no picture to show anyone.
    if (format == "jpeg" && bytes.lastIndexOf("\xFF\xD9") < std::max<qsizetype>(0, bytes.size() - TrailingBytes))
        return Unusable(QStringLiteral("文件不完整"));
    buffer.seek(0);
    int width = 0, height = 0;
    if (LoadPictureHandle(&buffer, {}, &width, &height).isNull())
        return Unusable(width > 0 && height > 0 ? QStringLiteral("图片无法解码") : QStringLiteral("不是图片"));
    return {EvidenceCheck::State::Usable, {}};
}

EvidenceCheck CheckEvidenceFile(const QString& path)
{
    const std::string name = FromQt(path);
    switch (KindOfPath(name)) {
    case PathKind::Missing:
        return {};
    case PathKind::NotRegular:
        return Unusable(ToQt(NotRegularFileReason(name)));
    case PathKind::RegularFile:
        break;
    }
    QFile file;
    if (!OpenRegularFile(name, file))
        return Unusable(QStringLiteral("文件无法打开"));
    // A file at the limit or above is refused without reading it all.
    if (file.size() >= EvidenceBytesLimit)
        return Unusable(QStringLiteral("文件过大：%1 字节，须小于 %2 字节").arg(file.size()).arg(EvidenceBytesLimit));
    const QByteArray bytes = file.read(EvidenceBytesLimit);
    if (bytes.size() != file.size())
        return Unusable(QStringLiteral("文件读取失败"));
    return CheckEvidenceBytes(bytes);
}
