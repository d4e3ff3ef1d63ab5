/*
 * Reads and writes the seller's shop list as UTF-8 text. ParseShopsFile walks the lines, switches
 * the current kind at each header and keeps a line only when its first word yields a shop key.
 * ShopsFileText writes a comment header and then both sections in a fixed order. WriteShopsFile
 * hands that text to FileReplacer and reports the path with the reason when the replacement fails.
 */
#include "cases/ShopsFile.h"

#include <QDir>
#include <QStringList>

#include "base/FileReplacer.h"
#include "base/TextCodec.h"
#include "cases/ShopKey.h"

namespace {
const QString AuthorisedHeader = QStringLiteral("[授权店铺]");
const QString OwnHeader = QStringLiteral("[我的店铺]");

bool IsBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QChar(0x3000);
}
} // namespace

QString ShopsFilePath(const QString& dataDirectory)
{
    return QDir(dataDirectory).filePath(QStringLiteral("shops.txt"));
}

std::vector<ShopLine> ParseShopsFile(const QByteArray& bytes, std::vector<int>* badLines)
{
    std::vector<ShopLine> shops;
    QString text = QString::fromUtf8(bytes);
    // A byte-order mark is dropped so it does not stick to the first shop's link.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    ShopKind kind = ShopKind::Authorised;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int n = 0; n < lines.size(); ++n) {
        // Trimming also takes off the "\r" of files with Windows line ends.
        const QString line = lines[n].trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (line == AuthorisedHeader || line == OwnHeader) {
            kind = line == OwnHeader ? ShopKind::Own : ShopKind::Authorised;
            continue;
        }
        int blank = 0;
        while (blank < line.size() && !IsBlank(line[blank]))
            ++blank;
        const std::string given = FromQt(line.left(blank));
        if (ShopKeyOf(given).empty()) {
            // Numbers are counted from 1, and comment and blank lines count too.
            if (badLines)
                badLines->push_back(n + 1);
            continue;
        }
        // A name is one line of the file: whatever else it held goes with the blanks.
        QString name = line.mid(blank).trimmed();
        for (QChar& c : name)
            if (c.category() == QChar::Other_Control)
                c = QLatin1Char(' ');
        shops.push_back({given, FromQt(name), kind});
    }
    return shops;
}

QByteArray ShopsFileText(const std::vector<ShopLine>& shops)
{
    QByteArray text = QStringLiteral(
        "# Morvane Pictrel 的店铺名单：每行一个店铺，先写店铺链接或编号，再写店铺名称（中间空一格）。\n"
        "# [授权店铺] 下面是允许使用图片的店铺，[我的店铺] 下面是自己的店铺；以 # 开头的行不算。\n").toUtf8();
    // The authorised section always comes first and the own section second; both headers are
    // written even when they are empty, and each section keeps the shops in the order given.
    for (ShopKind kind : {ShopKind::Authorised, ShopKind::Own}) {
        text += (kind == ShopKind::Own ? OwnHeader : AuthorisedHeader).toUtf8() + '\n';
        for (const ShopLine& shop : shops) {
            if (shop.kind != kind)
                continue;
            QString name = ToQt(shop.name);
            for (QChar& c : name)
                if (c.category() == QChar::Other_Control)
                    c = QLatin1Char(' ');
            text += QByteArray::fromStdString(shop.given);
            // A shop with a blank name is written as its link or id alone.
            if (!name.trimmed().isEmpty())
                text += ' ' + name.trimmed().toUtf8();
            text += '\n';
        }
    }
    return text;
}

bool WriteShopsFile(const QString& path, const std::vector<ShopLine>& shops, QString* problem)
{
    QString why;
    if (FileReplacer::Replace(path, ShopsFileText(shops), &why))
        return true;
    // `problem` is only touched on failure and reads "<path>（<why>）".
    if (problem)
        *problem = path + QStringLiteral("（") + why + QStringLiteral("）");
    return false;
}
