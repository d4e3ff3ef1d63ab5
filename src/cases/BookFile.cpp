#include "cases/BookFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>

#include "base/PrivateDirectory.h"
#include "base/TextCodec.h"
#include "cases/BookSchema.h"

namespace {

// What a file turned out to be.
struct Inspection {
    enum class Kind { Empty, Book, Newer, Foreign, Corrupt, Unreadable } kind = Kind::Corrupt;
    int version = 0;
    QString reason;
};

QVariant Single(QSqlDatabase& db, const QString& statement, QSqlError* error)
{
    QSqlQuery query(db);
    if (!query.exec(statement) || !query.next()) {
        if (!error->isValid())
            *error = query.lastError();
        return {};
    }
    return query.value(0);
}

Inspection Inspect(QSqlDatabase& db)
{
    Inspection seen;
    QSqlError error;
    const QVariant id = Single(db, QStringLiteral("PRAGMA application_id"), &error);
    const QVariant tables = Single(db, QStringLiteral("SELECT count(*) FROM sqlite_master"), &error);
    const QVariant version = Single(db, QStringLiteral("PRAGMA user_version"), &error);
    if (!id.isValid() || !tables.isValid() || !version.isValid()) {
        // Only what SQLite calls corrupt is: a busy or locked file, an I/O error, is not.
        seen.kind = IsCorruptionError(error) ? Inspection::Kind::Corrupt : Inspection::Kind::Unreadable;
        seen.reason = BookErrorText(error);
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

// Not now: the file stays as it is, and the book tries again later.
BookOpening Unreachable(const QString& problem)
{
    BookOpening opening;
    opening.state = BookOpening::State::Unreachable;
    opening.problem = problem;
    return opening;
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
    QString folderProblem;
    if (!MakePrivateDirectory(QFileInfo(path).absolutePath(), &folderProblem))
        return Unreachable(folderProblem);
    Inspection seen;
    seen.kind = Inspection::Kind::Empty;
    if (QFileInfo::exists(path)) {
        // Looked at read-only first: a connection that may write removes the -wal and
        // -shm files when it closes, and those of a bad file are set aside with it.
        BookConnection probe(path, true, BookConnection::InterfaceBusyTimeoutMs);
        if (!probe.IsOpen()) {
            if (IsCorruptionError(probe.Error()))
                seen.kind = Inspection::Kind::Corrupt;
            else
                return Unreachable(BookErrorText(probe.Error()));
        } else {
            seen = Inspect(probe.Database());
        }
    }
    if (seen.kind == Inspection::Kind::Unreadable)
        return Unreachable(seen.reason);
    if (seen.kind == Inspection::Kind::Newer)
        return Unavailable(QStringLiteral("由更新版本的程序写的 %1").arg(path), log);
    BookOpening opening;
    if (seen.kind == Inspection::Kind::Foreign || seen.kind == Inspection::Kind::Corrupt) {
        opening.setAside = SetAsideBook(path, seen.kind == Inspection::Kind::Foreign, log, now);
        if (opening.setAside.isEmpty())
            return Unreachable(QStringLiteral("%1 不能另存").arg(path));
        seen = Inspection();
        seen.kind = Inspection::Kind::Empty;
    }
    auto connection = std::make_unique<BookConnection>(path, false, BookConnection::InterfaceBusyTimeoutMs);
    if (!connection->IsOpen())
        return Unreachable(BookErrorText(connection->Error()));
    QSqlQuery wal(connection->Database());
    QString problem;
    if (!wal.exec(QStringLiteral("PRAGMA journal_mode = WAL")) || !wal.next())
        problem = BookErrorText(wal.lastError());
    else if (wal.value(0).toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0)
        return Unavailable(QStringLiteral("不能使用 WAL：") + wal.value(0).toString(), log);
    wal.finish();
    if (problem.isEmpty())
        UpgradeBook(connection->Database(), seen.kind == Inspection::Kind::Empty ? 0 : seen.version, &problem);
    // What went wrong here was writing the book (a lock, a full disk): it stays as it is.
    if (!problem.isEmpty())
        return Unreachable(problem);
    opening.state = seen.kind == Inspection::Kind::Empty ? BookOpening::State::Made : BookOpening::State::Opened;
    opening.connection = std::move(connection);
    return opening;
}

PagesCheck CheckBookPages(const QString& path)
{
    PagesCheck result;
    BookConnection connection(path, true);
    QSqlError error = connection.Error();
    if (connection.IsOpen()) {
        // The b-trees and their pages, short of checking every index against its table.
        const QVariant check = Single(connection.Database(), QStringLiteral("PRAGMA quick_check(1)"), &error);
        if (check.isValid()) {
            if (check.toString() != QLatin1String("ok"))
                result.corrupt = check.toString();
            return result;
        }
    }
    (IsCorruptionError(error) ? result.corrupt : result.unreadable) = error.text();
    return result;
}

QString SetAsideBook(const QString& path, bool foreign, const BookLog& log, const QDateTime& now)
{
    const QString aside = SetAside(path, now);
    if (!aside.isEmpty() && log)
        log(std::string(foreign ? "  案件记录文件不是本程序的" : "  案件记录文件损坏") + "，已另存为：" + FromQt(aside) + "，已新建");
    return aside;
}
