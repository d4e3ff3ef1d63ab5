/*
 * Answers the case tab's questions from the book with read-only SQL on one connection. Each public
 * query first calls Ready, which resets problem_, so Problem speaks only of the latest call; on a
 * failure the method records the error there and returns what it has. Filters become a WHERE
 * clause with positional places, bound in the order the clauses were added, and rows come back
 * through RowOf. Timeline rebuilds counts per status from the per-day deltas the writer keeps in
 * status_days.
 */
#include "cases/CaseQueries.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariantList>
#include <algorithm>

#include "base/ItemNumbers.h"
#include "base/TextCodec.h"
#include "cases/EventRows.h"

namespace {

// The column list of every row query; RowOf reads these by position, so a column added or moved
// here must move there too.
const char* const RowColumns = "id, item, link, title, shop_key, shop_name, status, status_at, first_seen, last_seen,"
                               " last_filed, similarity, verdict, evidence";

// A WHERE clause and the values bound to its places, in order.
struct Conditions {
    QStringList clauses;
    QVariantList values;

    // No clauses give an empty string, so the query runs unfiltered; the leading blank lets the
    // result go straight after the table name.
    QString Sql() const { return clauses.isEmpty() ? QString() : QStringLiteral(" WHERE ") + clauses.join(QStringLiteral(" AND ")); }
};

// `statuses` and `shop` say whether those parts of the filter apply: StatusCounts leaves out the
// statuses and ShopCounts the shop, so each count shows every choice the other filters allow.
Conditions FilterConditions(const CaseFilter& filter, bool statuses, bool shop)
{
    Conditions where;
    // Statuses go into the text as enum numbers, not as bound values: 待投诉 and 已投诉 give status IN
    // (0,1).
    if (statuses && !filter.statuses.empty()) {
        QStringList numbers;
        for (CaseStatus status : filter.statuses)
            numbers << QString::number(static_cast<int>(status));
        where.clauses << QStringLiteral("status IN (%1)").arg(numbers.join(QLatin1Char(',')));
    }
    if (shop && !filter.shopKey.empty()) {
        where.clauses << QStringLiteral("shop_key = ?");
        where.values << ToQt(filter.shopKey);
    }
    if (filter.from.isValid()) {
        where.clauses << QStringLiteral("status_at >= ?");
        where.values << filter.from.startOfDay().toSecsSinceEpoch();
    }
    // The end day is included by comparing against the next day's midnight: a `to` of day D keeps
    // every status time before D+1 00:00.
    if (filter.to.isValid()) {
        where.clauses << QStringLiteral("status_at < ?");
        where.values << filter.to.addDays(1).startOfDay().toSecsSinceEpoch();
    }
    if (filter.mark != 0) {
        where.clauses << QStringLiteral("mark = ?");
        where.values << filter.mark;
    }
    return where;
}

QDateTime Time(const QVariant& value)
{
    return value.isNull() ? QDateTime() : QDateTime::fromSecsSinceEpoch(value.toLongLong());
}

CaseRow RowOf(const QSqlQuery& query)
{
    CaseRow row;
    row.id = query.value(0).toLongLong();
    row.item = FromQt(query.value(1).toString());
    row.link = FromQt(query.value(2).toString());
    row.title = FromQt(query.value(3).toString());
    row.shopKey = FromQt(query.value(4).toString());
    row.shopName = FromQt(query.value(5).toString());
    row.status = static_cast<CaseStatus>(query.value(6).toInt());
    row.statusAt = Time(query.value(7));
    row.firstSeen = Time(query.value(8));
    row.lastSeen = Time(query.value(9));
    row.lastFiled = Time(query.value(10));
    row.similarity = query.value(11).toInt();
    row.verdict = FromQt(query.value(12).toString());
    row.evidence = query.value(13).toString();
    return row;
}

} // namespace

// Sets problem_ on every call, clearing it when the connection is open, so an earlier failure
// doesn't linger into this query's answer.
bool CaseQueries::Ready() const
{
    problem_ = db_.isOpen() ? QString() : QStringLiteral("没有案件记录文件");
    return problem_.isEmpty();
}

CaseCursor CaseQueries::CursorAfter(const CaseRow& row)
{
    // A row without a status time pages as time 0.
    return {row.statusAt.isValid() ? row.statusAt.toSecsSinceEpoch() : 0, row.id};
}

std::vector<CaseRow> CaseQueries::Cases(const CaseFilter& filter, const std::optional<CaseCursor>& after, int limit) const
{
    if (!Ready())
        return {};
    Conditions where = FilterConditions(filter, true, true);
    // Keyset paging: the row-value comparison takes exactly the rows that sort after the cursor
    // under status_at DESC, id DESC; cursor (500, 7) admits (500, 6) and (499, 9) but not (500,
    // 8).
    if (after) {
        where.clauses << QStringLiteral("(status_at, id) < (?, ?)");
        where.values << after->statusAt << after->id;
    }
    QSqlQuery query(db_);
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT %1 FROM cases%2 ORDER BY status_at DESC, id DESC LIMIT %3")
                      .arg(QLatin1String(RowColumns), where.Sql())
                      .arg(limit));
    for (const QVariant& value : where.values)
        query.addBindValue(value);
    std::vector<CaseRow> rows;
    if (!query.exec()) {
        problem_ = query.lastError().text();
        return rows;
    }
    while (query.next())
        rows.push_back(RowOf(query));
    return rows;
}

std::optional<CaseRow> CaseQueries::Case(const std::string& itemNumber) const
{
    if (!Ready())
        return {};
    QSqlQuery query(db_);
    query.prepare(QStringLiteral("SELECT %1 FROM cases WHERE item = ?").arg(QLatin1String(RowColumns)));
    // The key goes through ItemNumberOfLink, as the writer's items do when stored, so both sides
    // compare the same form.
    query.addBindValue(ToQt(ItemNumberOfLink(itemNumber)));
    if (!query.exec() || !query.next()) {
        problem_ = query.lastError().text();
        return std::nullopt;
    }
    return RowOf(query);
}

std::array<int, CaseStatusCount> CaseQueries::StatusCounts(const CaseFilter& filter) const
{
    if (!Ready())
        return {};
    const Conditions where = FilterConditions(filter, false, true);
    QSqlQuery query(db_);
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT status, count(*) FROM cases%1 GROUP BY status").arg(where.Sql()));
    for (const QVariant& value : where.values)
        query.addBindValue(value);
    // Statuses with no cases stay 0, and stored numbers outside the enum are passed over rather
    // than used as indexes.
    std::array<int, CaseStatusCount> counts{};
    if (!query.exec())
        problem_ = query.lastError().text();
    while (query.next())
        if (const int status = query.value(0).toInt(); status >= 0 && status < CaseStatusCount)
            counts[static_cast<std::size_t>(status)] = query.value(1).toInt();
    return counts;
}

std::vector<ShopCount> CaseQueries::ShopCounts(const CaseFilter& filter, int top) const
{
    if (!Ready())
        return {};
    Conditions where = FilterConditions(filter, true, false);
    where.clauses << QStringLiteral("shop_key <> ''");
    QSqlQuery query(db_);
    query.setForwardOnly(true);
    // Ties on count fall back to the key, so the order and the cut at `top` stay the same between
    // calls.
    query.prepare(QStringLiteral("SELECT shop_key, count(*) AS n FROM cases%1 GROUP BY shop_key ORDER BY n DESC, shop_key LIMIT %2")
                      .arg(where.Sql())
                      .arg(top));
    for (const QVariant& value : where.values)
        query.addBindValue(value);
    std::vector<ShopCount> shops;
    if (!query.exec())
        problem_ = query.lastError().text();
    while (query.next())
        shops.push_back({FromQt(query.value(0).toString()), {}, query.value(1).toInt()});
    QSqlQuery name(db_);
    // The authorised shop's name, else the newest a find showed.
    name.prepare(QStringLiteral("SELECT name FROM shops WHERE key = ? AND name <> '' UNION ALL"
                                " SELECT * FROM (SELECT shop_name FROM cases WHERE shop_key = ? AND shop_name <> ''"
                                " ORDER BY last_seen DESC LIMIT 1) LIMIT 1"));
    // One prepared lookup serves every shop; the key is bound twice because both halves of the
    // UNION use it, and a shop named nowhere keeps an empty name.
    for (ShopCount& shop : shops) {
        name.addBindValue(ToQt(shop.key));
        name.addBindValue(ToQt(shop.key));
        if (name.exec() && name.next())
            shop.name = FromQt(name.value(0).toString());
    }
    return shops;
}

std::vector<StatusDay> CaseQueries::Timeline() const
{
    if (!Ready())
        return {};
    QSqlQuery query(db_);
    query.setForwardOnly(true);
    std::vector<StatusDay> days;
    if (!query.exec(QStringLiteral("SELECT day, status, delta FROM status_days ORDER BY day"))) {
        problem_ = query.lastError().text();
        return days;
    }
    // status_days holds how much each status's count moved on each day; summing in day order gives
    // the count at each day's end. Rows (d1, 0, +3), (d2, 0, -1), (d2, 1, +1) give d1: three 待投诉,
    // d2: two 待投诉 and one 已投诉.
    std::array<int, CaseStatusCount> running{};
    while (query.next()) {
        const QDate day = QDate::fromJulianDay(query.value(0).toLongLong());
        const int status = query.value(1).toInt();
        if (status < 0 || status >= CaseStatusCount)
            continue;
        running[static_cast<std::size_t>(status)] += query.value(2).toInt();
        // Several statuses on one day fold into a single entry, which takes the running totals
        // after each of them.
        if (days.empty() || days.back().day != day)
            days.push_back({day, {}});
        days.back().cases = running;
    }
    return days;
}

std::vector<CaseEventRecord> CaseQueries::History(const std::string& itemNumber) const
{
    if (!Ready())
        return {};
    QSqlQuery query(db_);
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT %1 FROM %2 JOIN cases c ON c.id = e.case_id WHERE c.item = ? ORDER BY %3")
                      .arg(QLatin1String(EventColumns), QLatin1String(EventSource), QLatin1String(EventOrder)));
    query.addBindValue(ToQt(ItemNumberOfLink(itemNumber)));
    std::vector<CaseEventRecord> events;
    if (!query.exec())
        problem_ = query.lastError().text();
    while (query.next())
        events.push_back(EventOfRow(query));
    return events;
}

std::vector<DueCase> CaseQueries::DueForRefiling(int days, const QDateTime& now) const
{
    if (!Ready())
        return {};
    QSqlQuery query(db_);
    query.setForwardOnly(true);
    // Cases never filed have a NULL last_filed, which the <= comparison never matches.
    query.prepare(QStringLiteral("SELECT item, link FROM cases WHERE status = ? AND last_filed <= ? ORDER BY last_filed, id"));
    query.addBindValue(static_cast<int>(CaseStatus::StillCopying));
    // The cutoff is `now` moved back `days` calendar days, so a filing at the same clock time that
    // many dates ago is already due.
    query.addBindValue(now.addDays(-days).toSecsSinceEpoch());
    std::vector<DueCase> due;
    if (!query.exec())
        problem_ = query.lastError().text();
    while (query.next())
        due.push_back({FromQt(query.value(0).toString()), FromQt(query.value(1).toString())});
    return due;
}

std::vector<FiledCase> CaseQueries::FiledSince(const QDate& since,
                                               const std::function<void(int done, int total)>& progress) const
{
    if (!Ready())
        return {};
    const qint64 from = since.startOfDay().toSecsSinceEpoch();
    QSqlQuery query(db_);
    query.setForwardOnly(true);
    int total = 0;
    // The total is counted only when someone listens; finish() releases that result so the same
    // QSqlQuery can be prepared again.
    if (progress) {
        query.prepare(QStringLiteral("SELECT count(*) FROM cases WHERE last_filed >= ?"));
        query.addBindValue(from);
        if (query.exec() && query.next())
            total = query.value(0).toInt();
        query.finish();
        progress(0, total);
    }
    // The filing's own link (the case's may be a later find's), looked up by the events' key.
    query.prepare(QStringLiteral(
        "SELECT c.item, coalesce((SELECT e.link FROM events e WHERE e.case_id = c.id AND e.kind = ? AND e.at = c.last_filed"
        " AND e.result = ? AND e.link <> '' LIMIT 1), c.link), c.last_filed"
        " FROM cases c WHERE c.last_filed >= ? ORDER BY c.last_filed, c.id"));
    query.addBindValue(static_cast<int>(EventKind::Filing));
    query.addBindValue(QStringLiteral("成功"));
    query.addBindValue(from);
    std::vector<FiledCase> filed;
    if (!query.exec()) {
        problem_ = query.lastError().text();
        return {};
    }
    // Progress is told every 2000 rows, with the total raised to the rows seen when more come back
    // than the earlier count found.
    constexpr int ProgressEvery = 2000;
    while (query.next()) {
        filed.push_back({FromQt(query.value(0).toString()), FromQt(query.value(1).toString()),
                         Time(query.value(2))});
        if (progress && filed.size() % ProgressEvery == 0)
            progress(int(filed.size()), std::max(total, int(filed.size())));
    }
    return filed;
}

QString CaseQueries::Meta(const QString& key) const
{
    if (!Ready())
        return {};
    QSqlQuery query(db_);
    query.prepare(QStringLiteral("SELECT value FROM meta WHERE key = ?"));
    query.addBindValue(key);
    return query.exec() && query.next() ? query.value(0).toString() : QString();
}
