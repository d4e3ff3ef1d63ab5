#include "cases/BookFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>

#include "base/TextCodec.h"
#include "cases/BookSchema.h"

namespace {

// What a file turned out to be.
struct Inspection {
    enum class Kind { Empty, Book, Newer, Foreign, Corrupt } kind = Kind::Corrupt;
    int version = 0;
    QString reason;
};

QVariant Single(QSqlDatabase& db, const QString& statement, QString* error)
{
    QSqlQuery query(db);
    if (!query.exec(statement) || !query.next()) {
        *error = query.lastError().text();
        return {};
    }
    return query.value(0);
}

Inspection Inspect(QSqlDatabase& db)
{
    Inspection seen;
    QString error;
    const QVariant id = Single(db, QStringLiteral("PRAGMA application_id"), &error);
    const QVariant tables = Single(db, QStringLiteral("SELECT count(*) FROM sqlite_master"), &error);
    const QVariant version = Single(db, QStringLiteral("PRAGMA user_version"), &error);
    if (!id.isValid() || !tables.isValid() || !version.isValid()) {
        seen.reason = error;
        return seen;
    }
    seen.version = version.toInt();
    if (id.toInt() == 0 && tables.toInt() == 0) {
        // Nothing was ever committed to it (a book made up to a kill, an empty file).
        seen.kind = Inspection::Kind::Empty;
    } else if (id.toInt() != BookApplicationId) {
        seen.kind = Inspection::Kind::Foreign;
    } else if (seen.version > BookSchemaVersion()) {
        seen.kind = Inspection::Kind::Newer;
    } else {
        seen.kind = Inspection::Kind::Book;
    }
    return seen;
}

// The file and its -wal and -shm moved to <path>.bad-<stamp>(-n) as a set, so the
// moved book still opens with what its log held. Empty when it could not be moved.
QString SetAside(const QString& path, const QDateTime& now)
{
    const QString stamp = path + QStringLiteral(".bad-") + now.toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString aside = stamp;
    for (int n = 2; QFileInfo::exists(aside) || QFileInfo::exists(aside + QStringLiteral("-wal")); ++n)
        aside = stamp + QLatin1Char('-') + QString::number(n);
    if (QFileInfo::exists(path) && !QFile::rename(path, aside))
        return {};
    for (const char* suffix : {"-wal", "-shm"})
        if (QFileInfo::exists(path + suffix) && !QFile::rename(path + suffix, aside + suffix))
            QFile::remove(path + suffix); // left beside a new book it would be taken for its log
    return aside;
}

BookOpening Unavailable(const QString& problem, const BookLog& log)
{
    if (log)
        log("  案件记录不能使用（" + FromQt(problem) + "），本次不记录案件");
    BookOpening opening;
    opening.problem = problem;
    return opening;
}

} // namespace

BookOpening OpenBookFile(const QString& path, const BookLog& log, const QDateTime& now)
{
    if (!QFileInfo(path).absoluteDir().mkpath(QStringLiteral(".")))
        return Unavailable(QStringLiteral("不能建立文件夹 ") + QFileInfo(path).absolutePath(), log);
    Inspection seen;
    seen.kind = Inspection::Kind::Empty;
    if (QFileInfo::exists(path)) {
        // Looked at read-only first: a connection that may write removes the -wal and
        // -shm files when it closes, and those of a bad file are set aside with it.
        BookConnection probe(path, true);
        if (!probe.IsOpen())
            return Unavailable(probe.Problem(), log);
        seen = Inspect(probe.Database());
    }
    if (seen.kind == Inspection::Kind::Newer)
        return Unavailable(QStringLiteral("由更新版本的程序写的 %1").arg(path), log);
    BookOpening opening;
    if (seen.kind == Inspection::Kind::Foreign || seen.kind == Inspection::Kind::Corrupt) {
        opening.setAside = SetAsideBook(path, seen.kind == Inspection::Kind::Foreign, log, now);
        if (opening.setAside.isEmpty())
            return Unavailable(QStringLiteral("%1 不能另存").arg(path), log);
        seen = Inspection();
        seen.kind = Inspection::Kind::Empty;
    }
    auto connection = std::make_unique<BookConnection>(path);
    if (!connection->IsOpen())
        return Unavailable(connection->Problem(), log);
    QSqlQuery wal(connection->Database());
    QString problem;
    if (!wal.exec(QStringLiteral("PRAGMA journal_mode = WAL")) || !wal.next() ||
        wal.value(0).toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0)
        problem = QStringLiteral("不能使用 WAL：") + wal.lastError().text();
    wal.finish();
    if (problem.isEmpty())
        UpgradeBook(connection->Database(), seen.kind == Inspection::Kind::Empty ? 0 : seen.version, &problem);
    if (!problem.isEmpty())
        return Unavailable(problem, log);
    opening.state = seen.kind == Inspection::Kind::Empty ? BookOpening::State::Made : BookOpening::State::Opened;
    opening.connection = std::move(connection);
    return opening;
}

QString CheckBookPages(const QString& path)
{
    BookConnection connection(path, true);
    if (!connection.IsOpen())
        return connection.Problem();
    QString error;
    // The b-trees and their pages, short of checking every index against its table.
    const QVariant check = Single(connection.Database(), QStringLiteral("PRAGMA quick_check(1)"), &error);
    if (!check.isValid())
        return error;
    return check.toString() == QLatin1String("ok") ? QString() : check.toString();
}

QString SetAsideBook(const QString& path, bool foreign, const BookLog& log, const QDateTime& now)
{
    const QString aside = SetAside(path, now);
    if (!aside.isEmpty() && log)
        log(std::string(foreign ? "  案件记录文件不是本程序的" : "  案件记录文件损坏") + "，已另存为：" + FromQt(aside) + "，已新建");
    return aside;
}
