#include "CaseFixtures.h"

#include <QSqlQuery>
#include <QSqlRecord>

#include "cases/BookConnection.h"

QDateTime LocalTime(const char* text)
{
    return QDateTime::fromString(QString::fromUtf8(text), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

FoundEvent FindOf(const std::string& item, const QDateTime& when, const std::string& verdict, int similarity,
                  const ShopRef& shop)
{
    FoundEvent e;
    e.itemNumber = item;
    e.link = "https://item.example.com/item.htm?id=" + item;
    e.title = "标题 " + item;
    e.shop = shop;
    e.similarity = similarity;
    e.verdict = verdict;
    e.when = when;
    return e;
}

FilingEvent FilingOf(const std::string& item, const QDateTime& when, const std::string& result)
{
    FilingEvent e;
    e.itemNumber = item;
    e.link = "https://item.example.com/item.htm?id=" + item;
    e.when = when;
    e.result = result;
    return e;
}

RecheckEvent RecheckOf(const std::string& item, const QDateTime& when, const std::string& outcome)
{
    RecheckEvent e;
    e.itemNumber = item;
    e.link = "https://item.example.com/item.htm?id=" + item;
    e.when = when;
    e.outcome = outcome;
    return e;
}

std::string BookDump(const QString& bookPath)
{
    BookConnection connection(bookPath, true);
    std::string dump;
    for (const char* table : {"files", "cases", "events", "status_days", "shops", "meta"}) {
        QSqlQuery query(connection.Database());
        query.exec(QStringLiteral("SELECT * FROM %1 ORDER BY 1, 2").arg(QLatin1String(table)));
        dump += std::string("[") + table + "]\n";
        while (query.next()) {
            for (int c = 0; c < query.record().count(); ++c)
                dump += (c ? "|" : "") + query.value(c).toString().toStdString();
            dump += "\n";
        }
    }
    return dump;
}

std::string BookIntegrity(const QString& bookPath)
{
    BookConnection connection(bookPath, true);
    QSqlQuery query(connection.Database());
    if (!query.exec(QStringLiteral("PRAGMA integrity_check")) || !query.next())
        return "no answer";
    return query.value(0).toString().toStdString();
}
