/*
 * Keeps Watch records in the book's watches table, along with the per-case marks and a pause flag
 * for all watches in meta. Each WatchList method builds a fresh QSqlQuery on the shared
 * connection, gives an empty, zero or false result when the connection is closed, and passes every
 * outcome through Done, which keeps the driver's error text in problem_ or clears it. Reads and
 * writes share one column order: Columns for SELECT, BindFields for INSERT and UPDATE, and WatchOf
 * reading by position, so all three must change together. Times are stored as seconds since the
 * epoch, and as NULL when they are invalid.
 */
#include "cases/WatchList.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include "base/TextCodec.h"
#include "cases/CaseStatus.h"

namespace {

// WatchOf reads these by index 0 to 14; BindFields binds the same fields without id, in the same
// order.
const char* const Columns = "id, kind, name, keywords, originals, url, pages, interval_minutes, window_start,"
                            " window_end, paused, last_run, next_run, failures, last_reason";

QVariant TimeValue(const QDateTime& time)
{
    // An invalid time is bound as a typed NULL, and Time turns NULL back into an invalid
    // QDateTime; binding 0 would instead read back as a real 1970 time.
    return time.isValid() ? QVariant(time.toSecsSinceEpoch()) : QVariant(QMetaType(QMetaType::LongLong));
}

QDateTime Time(const QVariant& value)
{
    return value.isNull() ? QDateTime() : QDateTime::fromSecsSinceEpoch(value.toLongLong());
}

// The originals are file paths, which hold no line break.
QString Joined(const QStringList& paths)
{
    return paths.join(QLatin1Char('\n'));
}

Watch WatchOf(const QSqlQuery& query)
{
    Watch watch;
    watch.id = query.value(0).toLongLong();
    watch.kind = static_cast<WatchKind>(query.value(1).toInt());
    watch.name = query.value(2).toString();
    watch.keywords = query.value(3).toString();
    const QString originals = query.value(4).toString();
    // Splitting an empty text would give one empty path, so no originals are read back as an empty
    // list.
    watch.originals = originals.isEmpty() ? QStringList() : originals.split(QLatin1Char('\n'));
    watch.url = query.value(5).toString();
    watch.pages = query.value(6).toInt();
    watch.intervalMinutes = query.value(7).toInt();
    watch.windowStart = query.value(8).toInt();
    watch.windowEnd = query.value(9).toInt();
    watch.paused = query.value(10).toBool();
    watch.lastRun = Time(query.value(11));
    watch.nextRun = Time(query.value(12));
    watch.failures = query.value(13).toInt();
    watch.lastReason = query.value(14).toString();
    return watch;
}

// Qt binds a null string as NULL; the book's texts are never NULL.
QString Text(const QString& text)
{
    return text.isNull() ? QStringLiteral("") : text;
}

void BindFields(QSqlQuery& query, const Watch& watch)
{
    // The order must match the "?" placeholders in Add and Update; Update adds the id as the
    // fifteenth value.
    query.addBindValue(static_cast<int>(watch.kind));
    query.addBindValue(Text(watch.name));
    query.addBindValue(Text(watch.keywords));
    query.addBindValue(Text(Joined(watch.originals)));
    query.addBindValue(Text(watch.url));
    query.addBindValue(watch.pages);
    query.addBindValue(watch.intervalMinutes);
    query.addBindValue(watch.windowStart);
    query.addBindValue(watch.windowEnd);
    query.addBindValue(watch.paused ? 1 : 0);
    query.addBindValue(TimeValue(watch.lastRun));
    query.addBindValue(TimeValue(watch.nextRun));
    query.addBindValue(watch.failures);
    query.addBindValue(Text(watch.lastReason));
}

} // namespace

QString WatchKindText(WatchKind kind)
{
    switch (kind) {
    case WatchKind::Keywords: return QStringLiteral("关键词");
    case WatchKind::Pictures: return QStringLiteral("以图搜图");
    case WatchKind::Page: return QStringLiteral("页面");
    case WatchKind::Recheck: return QStringLiteral("复查");
    }
    return {};
}

bool WatchList::Done(bool ok, const QSqlQuery& query) const
{
    // A successful call clears the text, so Problem reflects only the latest call.
    problem_ = ok ? QString() : query.lastError().text();
    return ok;
}

std::vector<Watch> WatchList::All() const
{
    std::vector<Watch> watches;
    if (!db_.isOpen())
        return watches;
    QSqlQuery query(db_);
    if (!Done(query.exec(QStringLiteral("SELECT %1 FROM watches ORDER BY id").arg(QLatin1String(Columns))), query))
        return watches;
    while (query.next())
        watches.push_back(WatchOf(query));
    return watches;
}

std::optional<Watch> WatchList::Find(qint64 id) const
{
    if (!db_.isOpen())
        return std::nullopt;
    QSqlQuery query(db_);
    query.prepare(QStringLiteral("SELECT %1 FROM watches WHERE id = ?").arg(QLatin1String(Columns)));
    query.addBindValue(id);
    // An unknown id also gives nullopt, but with problem_ cleared, which is how it differs from a
    // failed query.
    if (!Done(query.exec(), query) || !query.next())
        return std::nullopt;
    return WatchOf(query);
}

qint64 WatchList::Add(const Watch& watch)
{
    if (!db_.isOpen())
        return 0;
    QSqlQuery query(db_);
    query.prepare(QStringLiteral("INSERT INTO watches(kind, name, keywords, originals, url, pages, interval_minutes,"
                                 " window_start, window_end, paused, last_run, next_run, failures, last_reason)"
                                 " VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    BindFields(query, watch);
    if (!Done(query.exec(), query))
        return 0;
    // 0 means failure; otherwise the result is the new row's id from the driver.
    return query.lastInsertId().toLongLong();
}

bool WatchList::Update(const Watch& watch)
{
    if (!db_.isOpen())
        return false;
    QSqlQuery query(db_);
    query.prepare(QStringLiteral("UPDATE watches SET kind = ?, name = ?, keywords = ?, originals = ?, url = ?, pages = ?,"
                                 " interval_minutes = ?, window_start = ?, window_end = ?, paused = ?, last_run = ?,"
                                 " next_run = ?, failures = ?, last_reason = ? WHERE id = ?"));
    BindFields(query, watch);
    query.addBindValue(watch.id);
    // An id with no row updates nothing and gives false even though the statement ran.
    return Done(query.exec(), query) && query.numRowsAffected() == 1;
}

bool WatchList::Remove(qint64 id)
{
    if (!db_.isOpen())
        return false;
    QSqlQuery query(db_);
    query.prepare(QStringLiteral("DELETE FROM watches WHERE id = ?"));
    query.addBindValue(id);
    // Removing an id that has no row still counts as success.
    return Done(query.exec(), query);
}

bool WatchList::PausedAll() const
{
    if (!db_.isOpen())
        return false;
    QSqlQuery query(db_);
    // No row, or any value other than "1", reads as not paused.
    return Done(query.exec(QStringLiteral("SELECT value FROM meta WHERE key = 'watches_paused'")), query) &&
           query.next() && query.value(0).toString() == QLatin1String("1");
}

bool WatchList::SetPausedAll(bool paused)
{
    if (!db_.isOpen())
        return false;
    QSqlQuery query(db_);
    // The value is replaced each time, unlike a fact that keeps its first value.
    query.prepare(QStringLiteral("INSERT OR REPLACE INTO meta(key, value) VALUES('watches_paused', ?)"));
    query.addBindValue(paused ? QStringLiteral("1") : QStringLiteral("0"));
    return Done(query.exec(), query);
}

int WatchList::Mark(const std::vector<std::string>& items, CaseMark mark)
{
    if (!db_.isOpen() || items.empty())
        return 0;
    int marked = 0;
    QSqlQuery query(db_);
    // All updates share one transaction: the first failing item rolls everything back and the
    // result is 0, whatever had been counted before it.
    query.exec(QStringLiteral("BEGIN"));
    // Cases that already carry the mark are not counted. With three items and one already marked,
    // the result is 2, and an item listed twice is counted once because its second update changes
    // no row.
    query.prepare(QStringLiteral("UPDATE cases SET mark = ? WHERE item = ? AND mark <> ?"));
    for (const std::string& item : items) {
        query.addBindValue(static_cast<int>(mark));
        query.addBindValue(ToQt(item));
        query.addBindValue(static_cast<int>(mark));
        if (!Done(query.exec(), query)) {
            QSqlQuery(db_).exec(QStringLiteral("ROLLBACK"));
            return 0;
        }
        marked += query.numRowsAffected();
    }
    QSqlQuery commit(db_);
    if (!Done(commit.exec(QStringLiteral("COMMIT")), commit)) {
        QSqlQuery(db_).exec(QStringLiteral("ROLLBACK"));
        return 0;
    }
    return marked;
}

int WatchList::ClearMark(CaseMark mark)
{
    if (!db_.isOpen())
        return 0;
    QSqlQuery query(db_);
    // Clears only this mark, setting those cases to 0 and giving how many changed.
    query.prepare(QStringLiteral("UPDATE cases SET mark = 0 WHERE mark = ?"));
    query.addBindValue(static_cast<int>(mark));
    return Done(query.exec(), query) ? query.numRowsAffected() : 0;
}

std::vector<std::string> WatchList::Marked(CaseMark mark) const
{
    std::vector<std::string> items;
    if (!db_.isOpen())
        return items;
    QSqlQuery query(db_);
    // Ordered by case id, so repeated calls list the items in the same order.
    query.prepare(QStringLiteral("SELECT item FROM cases WHERE mark = ? ORDER BY id"));
    query.addBindValue(static_cast<int>(mark));
    if (!Done(query.exec(), query))
        return items;
    while (query.next())
        items.push_back(FromQt(query.value(0).toString()));
    return items;
}

int WatchList::MarkedCount(CaseMark mark) const
{
    if (!db_.isOpen())
        return 0;
    QSqlQuery query(db_);
    query.prepare(QStringLiteral("SELECT count(*) FROM cases WHERE mark = ?"));
    query.addBindValue(static_cast<int>(mark));
    return Done(query.exec(), query) && query.next() ? query.value(0).toInt() : 0;
}

QString WatchTitle(const Watch& watch)
{
    // A name of blanks only counts as no name, so the watch is titled by what it searches.
    if (!watch.name.trimmed().isEmpty())
        return watch.name.trimmed();
    switch (watch.kind) {
    case WatchKind::Keywords: return QStringLiteral("关键词：") + watch.keywords;
    case WatchKind::Pictures:
        return watch.originals.isEmpty() ? QStringLiteral("以图搜图：全部原图")
                                         : QStringLiteral("以图搜图：%1 张原图").arg(watch.originals.size());
    case WatchKind::Page: return QStringLiteral("页面：") + watch.url;
    case WatchKind::Recheck: return QStringLiteral("复查已投诉");
    }
    return {};
}

std::vector<WatchList::FiledCase> WatchList::DueForRecheck(int days, const QDateTime& now) const
{
    std::vector<FiledCase> due;
    if (!db_.isOpen())
        return due;
    QSqlQuery query(db_);
    // Forward-only because the rows are read once, front to back.
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT item, link, last_filed FROM cases WHERE status IN (?, ?) AND last_filed <= ?"
                                 " ORDER BY last_filed, id"));
    query.addBindValue(static_cast<int>(CaseStatus::Filed));
    query.addBindValue(static_cast<int>(CaseStatus::StillCopying));
    // With days = 14, the due cases are the Filed or StillCopying ones last filed at or before now
    // minus 14 days, oldest first; a NULL last_filed never matches "<=".
    query.addBindValue(now.addDays(-days).toSecsSinceEpoch());
    if (!Done(query.exec(), query))
        return due;
    while (query.next())
        due.push_back({FromQt(query.value(0).toString()), FromQt(query.value(1).toString()), Time(query.value(2))});
    return due;
}
