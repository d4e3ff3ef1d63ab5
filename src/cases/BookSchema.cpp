#include "cases/BookSchema.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <array>
#include <vector>

#include "cases/BookConnection.h"

namespace {

// Step n brings the book from version n - 1 to n. Steps only ever get appended.
const std::vector<std::vector<const char*>>& Steps()
{
    static const std::vector<std::vector<const char*>> steps = {
        // 1: the first book.
        {
            "PRAGMA application_id = 1297105730", // BookApplicationId
            // The source files events came from, each named once.
            "CREATE TABLE files(id INTEGER PRIMARY KEY, path TEXT NOT NULL UNIQUE)",
            // One row per copied item: what its events say, kept up to date with each event.
            // Times are seconds since the epoch; status is CaseStatus's number.
            "CREATE TABLE cases("
            " id INTEGER PRIMARY KEY,"
            " item TEXT NOT NULL UNIQUE,"
            " link TEXT NOT NULL DEFAULT '',"
            " title TEXT NOT NULL DEFAULT '',"
            " shop_key TEXT NOT NULL DEFAULT '',"  // the key it counts under
            " shop_key2 TEXT NOT NULL DEFAULT '',"  // its link's key when that is another
            " shop_name TEXT NOT NULL DEFAULT '',"
            " first_seen INTEGER, last_seen INTEGER,"
            " similarity INTEGER NOT NULL DEFAULT -1,"
            " verdict TEXT NOT NULL DEFAULT '',"
            " evidence TEXT NOT NULL DEFAULT '',"
            " last_filed INTEGER,"
            " event_status INTEGER NOT NULL DEFAULT 0,"
            " status INTEGER NOT NULL DEFAULT 0,"
            " status_at INTEGER NOT NULL DEFAULT 0,"
            " changes TEXT NOT NULL DEFAULT '')", // "day:status" per change, for status_days
            "CREATE INDEX cases_by_time ON cases(status_at)",
            "CREATE INDEX cases_by_status ON cases(status, status_at)",
            "CREATE INDEX cases_by_shop ON cases(shop_key, status, status_at)",
            "CREATE INDEX cases_to_refile ON cases(status, last_filed)",
            // Every event as it was told; kind is EventKind's number, file 0 is none. The same
            // event told twice (a second call, a file read again) is one: its key.
            "CREATE TABLE events("
            " case_id INTEGER NOT NULL,"
            " kind INTEGER NOT NULL,"
            " at INTEGER NOT NULL,"
            " result TEXT NOT NULL,"
            " file INTEGER NOT NULL DEFAULT 0,"
            " link TEXT NOT NULL DEFAULT '',"
            " title TEXT, shop_id TEXT, shop_link TEXT, shop_name TEXT,"
            " similarity INTEGER, reason TEXT,"
            " PRIMARY KEY(case_id, kind, at, result, file)) WITHOUT ROWID",
            // How many cases took each status on each day, less those that left it
            // (day: the local date's Julian day): the chart sums them up.
            "CREATE TABLE status_days(day INTEGER NOT NULL, status INTEGER NOT NULL, delta INTEGER NOT NULL,"
            " PRIMARY KEY(day, status)) WITHOUT ROWID",
            // The shops the seller allowed to use the pictures.
            "CREATE TABLE shops(key TEXT PRIMARY KEY, given TEXT NOT NULL, name TEXT NOT NULL,"
            " added INTEGER NOT NULL) WITHOUT ROWID",
            // Facts about the book itself ("imported": the files were read in).
            "CREATE TABLE meta(key TEXT PRIMARY KEY, value TEXT NOT NULL) WITHOUT ROWID",
        },
        // 2: the seller's own shops beside the authorised ones (kind: ShopKind's number).
        {
            "ALTER TABLE shops ADD COLUMN kind INTEGER NOT NULL DEFAULT 0",
        },
        // 3: watches, the searches the program runs by itself, and the cases' marks for the
        // seller's eye (CaseMark: new from a watch, due to be filed again).
        {
            "CREATE TABLE watches("
            " id INTEGER PRIMARY KEY,"
            " kind INTEGER NOT NULL,"
            " name TEXT NOT NULL DEFAULT '',"
            " keywords TEXT NOT NULL DEFAULT '',"
            " originals TEXT NOT NULL DEFAULT '',"
            " url TEXT NOT NULL DEFAULT '',"
            " pages INTEGER NOT NULL DEFAULT 1,"
            " interval_minutes INTEGER NOT NULL,"
            " window_start INTEGER NOT NULL DEFAULT -1,"
            " window_end INTEGER NOT NULL DEFAULT -1,"
            " paused INTEGER NOT NULL DEFAULT 0,"
            " last_run INTEGER, next_run INTEGER,"
            " failures INTEGER NOT NULL DEFAULT 0,"
            " last_reason TEXT NOT NULL DEFAULT '')",
            "ALTER TABLE cases ADD COLUMN mark INTEGER NOT NULL DEFAULT 0",
            "CREATE INDEX cases_by_mark ON cases(mark) WHERE mark <> 0",
        },
    };
    return steps;
}

} // namespace

int BookSchemaVersion()
{
    return static_cast<int>(Steps().size());
}

bool UpgradeBook(QSqlDatabase& db, int from, QString* problem)
{
    static_assert(BookApplicationId == 1297105730, "the first step writes this id");
    QSqlQuery query(db);
    for (int step = from + 1; step <= BookSchemaVersion(); ++step) {
        bool ok = query.exec(QStringLiteral("BEGIN IMMEDIATE"));
        for (const char* statement : Steps()[static_cast<std::size_t>(step - 1)])
            ok = ok && query.exec(QString::fromUtf8(statement));
        ok = ok && query.exec(QStringLiteral("PRAGMA user_version = %1").arg(step));
        if (ok)
            ok = query.exec(QStringLiteral("COMMIT"));
        if (!ok) {
            if (problem)
                *problem = BookErrorText(query.lastError());
            QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
            return false;
        }
    }
    return true;
}
