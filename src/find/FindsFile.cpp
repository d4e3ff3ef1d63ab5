#include "find/FindsFile.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include "base/CsvField.h"
#include "base/TextCodec.h"

namespace {

const char* const Header = "链接,商品编号,相似度,结论,候选图片网址,原图,标题";

QString Failed(QString* problem, const QString& why)
{
    if (problem)
        *problem = why;
    return {};
}

} // namespace

QString SaveFinds(const QString& dataDirectory, const std::vector<FoundItem>& items, const QDateTime& when,
                  QString* problem)
{
    const QDir finds(dataDirectory + QStringLiteral("/finds"));
    if (dataDirectory.isEmpty() || !finds.mkpath(QStringLiteral(".")))
        return Failed(problem, QStringLiteral("不能建立文件夹 ") + finds.path());
    const QString stamp = when.toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString name = stamp;
    for (int n = 2; QFile::exists(finds.filePath(name + QStringLiteral(".csv"))); ++n)
        name = stamp + QLatin1Char('-') + QString::number(n);
    const QString path = finds.filePath(name + QStringLiteral(".csv"));

    QByteArray text = QByteArray("\xEF\xBB\xBF") + Header + "\r\n";
    for (const FoundItem& item : items) {
        const std::string fields[] = {item.link, item.itemNumber, std::to_string(item.match.similarity),
                                      VerdictText(item.match.verdict), item.pictureUrl,
                                      FromQt(item.match.originalName), item.title};
        std::string line;
        for (std::size_t f = 0; f < std::size(fields); ++f)
            line += (f ? "," : "") + CsvField(fields[f]);
        text += QByteArray::fromStdString(line + "\r\n");
    }
    // Whole or not at all: a full disk leaves no half-written list behind.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
        return Failed(problem, file.errorString());
    return path;
}
