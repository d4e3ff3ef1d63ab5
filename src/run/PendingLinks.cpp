#include "run/PendingLinks.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>

#include "base/FileReplacer.h"
#include "run/RunText.h"

namespace {

constexpr qint64 MaxPendingBytes = 16 * 1024 * 1024;

QString PendingPath(const QString& dataDirectory)
{
    return dataDirectory + QStringLiteral("/pending.txt");
}

} // namespace

bool WritePendingLinks(const QString& dataDirectory, const std::vector<std::string>& links, QString* problem)
{
    if (!QDir().mkpath(dataDirectory)) {
        if (problem)
            *problem = QStringLiteral("不能建立文件夹 ") + dataDirectory;
        return false;
    }
    std::string text;
    for (const std::string& link : links)
        text += link + "\r\n";
    return FileReplacer::Replace(PendingPath(dataDirectory), QByteArrayView(text.data(), qsizetype(text.size())),
                                 problem);
}

void RemovePendingLinks(const QString& dataDirectory)
{
    QFile::remove(PendingPath(dataDirectory));
}

std::vector<std::string> ReadPendingLinks(const QString& dataDirectory)
{
    QFile file(PendingPath(dataDirectory));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return PendingLinksFromBytes(file.read(MaxPendingBytes));
}

std::vector<std::string> PendingLinksFromBytes(const QByteArray& bytes)
{
    std::vector<std::string> links;
    // A lone CR breaks a line too, as it does in the link box the links go back to.
    QByteArrayList lines;
    for (const QByteArray& piece : bytes.split('\n'))
        lines += piece.split('\r');
    for (const QByteArray& line : lines) {
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString text = decoder(line);
        if (decoder.hasError())
            continue;
        const std::string link = text.toStdString();
        if (!IsBlankLine(link))
            links.push_back(link);
    }
    return links;
}
