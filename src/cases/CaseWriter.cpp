/*
 * Writes events into the book and keeps each case's row and the per-day status counts in step with
 * them. Write turns a batch into rows, drops the unusable ones, and inserts the rest inside one
 * BEGIN IMMEDIATE transaction. It then runs Refresh once for each case that gained an event:
 * Refresh reads all that case's events back, summarises them with the shop's authorisation,
 * updates the row and hands the change in its status history to AdjustDays. Prepared statements
 * are cached by SQL text, file ids per transaction, and any failure rolls the whole transaction
 * back.
 */
#include "cases/CaseWriter.h"

#include <QDir>
#include <QSqlError>
#include <QSqlQuery>
#include <map>

#include "base/ItemNumbers.h"
#include "base/TextCodec.h"
#include "cases/EventRows.h"
#include "cases/ShopKey.h"

struct CaseWriter::Row {
    std::string item;
    EventKind kind;
    QDateTime when;
    std::string result, link, title, reason;
    ShopRef shop;
    int similarity = -1;
    QString file;
    QString evidence;
};

namespace {

// The item number column wins; when it yields nothing the link is tried.
std::string ItemOf(const std::string& itemNumber, const std::string& link)
{
    std::string item = ItemNumberOfLink(itemNumber);
    return item.empty() ? ItemNumberOfLink(link) : item;
}

// Empty text is stored as NULL, so optional columns stay unset rather than blank.
QVariant TextOrNull(const std::string& text)
{
    return text.empty() ? QVariant() : QVariant(ToQt(text));
}

// The local calendar day of an epoch time, as a Julian day number; CaseQueries::Timeline reads
// status_days back by the same numbering.
qint64 DayOf(qint64 at)
{
    return QDateTime::fromSecsSinceEpoch(at).date().toJulianDay();
}

// A case's changes as the book keeps them: "day:status" each, by a blank apart.
QString ChangesText(const std::vector<StatusChange>& changes)
{
    QStringList parts;
    for (const auto& [at, status] : changes)
        parts << QStringLiteral("%1:%2").arg(DayOf(at)).arg(static_cast<int>(status));
    return parts.join(QLatin1Char(' '));
}

// Each day's count of cases per status moves by what the case's changes add.
void AddChanges(const QString& text, int sign, std::map<std::pair<qint64, int>, int>* deltas)
{
    // Each change moves one case from the previous status to the new one on that day. With sign
    // +1, "100:0 105:1" adds 1 to (100, 0), then -1 to (105, 0) and +1 to (105, 1); sign -1 undoes
    // the same.
    int previous = -1;
    for (const QString& part : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const qint64 day = part.section(QLatin1Char(':'), 0, 0).toLongLong();
        const int status = part.section(QLatin1Char(':'), 1, 1).toInt();
        if (previous >= 0)
            (*deltas)[{day, previous}] -= sign;
        (*deltas)[{day, status}] += sign;
        previous = status;
    }
}

} // namespace

CaseWriter::CaseWriter(QSqlDatabase db, QString dataDirectory) : db_(std::move(db)), dataDirectory_(std::move(dataDirectory)) {}

// Statements are prepared once per SQL text and reused; a caller that reads results calls finish()
// before the statement serves the next caller.
QSqlQuery& CaseWriter::Statement(const QString& sql)
{
    auto found = statements_.find(sql);
    if (found == statements_.end()) {
        found = statements_.insert(sql, QSqlQuery(db_));
        found->prepare(sql);
    }
    return *found;
}

bool CaseWriter::Fail(const QSqlQuery& query)
{
    error_ = query.lastError();
    problem_ = error_.text();
    return false;
}

bool CaseWriter::Begin()
{
    QSqlQuery query(db_);
    return query.exec(QStringLiteral("BEGIN IMMEDIATE")) || Fail(query);
}

bool CaseWriter::Commit()
{
    QSqlQuery query(db_);
    if (query.exec(QStringLiteral("COMMIT")))
        return true;
    Fail(query);
    Rollback();
    return false;
}

void CaseWriter::Rollback()
{
    QSqlQuery(db_).exec(QStringLiteral("ROLLBACK"));
    // File ids cached during the undone transaction may point at rows that no longer exist, so the
    // cache is cleared with it.
    files_.clear();
}

QString CaseWriter::BookName(const QString& file) const
{
    if (file.isEmpty() || dataDirectory_.isEmpty())
        return file;
    const QString relative = QDir(dataDirectory_).relativeFilePath(file);
    return relative.startsWith(QLatin1String("..")) || QDir::isAbsolutePath(relative) ? file : relative;
}

std::optional<qint64> CaseWriter::FileId(const QString& file)
{
    // A row without a source file refers to file id 0.
    if (file.isEmpty())
        return 0;
    const QString name = BookName(file);
    if (const auto known = files_.constFind(name); known != files_.constEnd())
        return *known;
    // The no-op DO UPDATE makes RETURNING give the id for an already known path too; DO NOTHING
    // would return no row then.
    QSqlQuery& query = Statement(QStringLiteral("INSERT INTO files(path) VALUES(?) ON CONFLICT(path) DO UPDATE SET path = path RETURNING id"));
    query.addBindValue(name);
    if (!query.exec() || !query.next())
        return Fail(query), std::nullopt;
    const qint64 id = query.value(0).toLongLong();
    query.finish();
    files_.insert(name, id);
    return id;
}

std::optional<qint64> CaseWriter::CaseId(const std::string& item, bool make)
{
    // Without `make`, a missing case gives -1 rather than failing; with it, the upsert must return
    // an id or the call fails.
    QSqlQuery& query = Statement(make ? QStringLiteral("INSERT INTO cases(item) VALUES(?) ON CONFLICT(item) DO UPDATE SET item = item RETURNING id")
                       : QStringLiteral("SELECT id FROM cases WHERE item = ?"));
    query.addBindValue(ToQt(item));
    if (!query.exec())
        return Fail(query), std::nullopt;
    const bool found = query.next();
    const qint64 id = found ? query.value(0).toLongLong() : -1;
    query.finish();
    if (!found && make)
        return Fail(query), std::nullopt;
    return id;
}

std::optional<bool> CaseWriter::Insert(const Row& row, std::set<qint64>* touched)
{
    const std::optional<qint64> caseId = CaseId(row.item, true);
    const std::optional<qint64> fileId = caseId ? FileId(row.file) : std::nullopt;
    if (!fileId)
        return std::nullopt;
    QSqlQuery& query = Statement(QStringLiteral(
        "INSERT OR IGNORE INTO events(case_id, kind, at, result, file, link, title, shop_id, shop_link, shop_name,"
        " similarity, reason) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    for (const QVariant& value :
         {QVariant(*caseId), QVariant(static_cast<int>(row.kind)), QVariant(row.when.toSecsSinceEpoch()),
          QVariant(ToQt(row.result)), QVariant(*fileId), QVariant(ToQt(row.link)), TextOrNull(row.title),
          TextOrNull(row.shop.id), TextOrNull(row.shop.link), TextOrNull(row.shop.name),
          row.similarity >= 0 ? QVariant(row.similarity) : QVariant(), TextOrNull(row.reason)})
        query.addBindValue(value);
    // A row the table's constraints turn away is ignored, not an error, and is counted as known
    // rather than added.
    if (!query.exec())
        return Fail(query), std::nullopt;
    const bool added = query.numRowsAffected() == 1;
    if (!row.evidence.isEmpty()) {
        // The condition leaves the row untouched when it already names this file.
        QSqlQuery& evidence = Statement(QStringLiteral("UPDATE cases SET evidence = ? WHERE id = ? AND evidence <> ?"));
        evidence.addBindValue(BookName(row.evidence));
        evidence.addBindValue(*caseId);
        evidence.addBindValue(BookName(row.evidence));
        if (!evidence.exec())
            return Fail(evidence), std::nullopt;
    }
    // Only cases that gained an event are refreshed; an evidence change alone leaves the summary
    // as it was.
    if (added)
        touched->insert(*caseId);
    return added;
}

WriteCounts CaseWriter::Write(const EventBatch& batch)
{
    std::vector<Row> rows;
    WriteCounts counts;
    auto keep = [&](Row row, bool valid) {
        // A row needs an item, a result and a valid time, and a find also needs a 盗图 or 疑似
        // verdict; any other row only counts as skipped.
        if (valid && !row.item.empty() && !row.result.empty() && row.when.isValid())
            rows.push_back(std::move(row));
        else
            ++counts.skipped;
    };
    // Fields follow Row's order: item, kind, when, result, link, title, reason, shop, similarity,
    // file, evidence. Find similarity is held to 0–100; re-check similarity turns anything below 0
    // into -1 and caps the rest at 100.
    for (const FoundEvent& e : batch.found)
        keep({ItemOf(e.itemNumber, e.link), EventKind::Found, e.when, e.verdict, e.link, e.title, {}, e.shop,
              std::clamp(e.similarity, 0, 100), e.sourceFile, e.evidenceFile},
             e.verdict == "盗图" || e.verdict == "疑似");
    for (const FilingEvent& e : batch.filings)
        keep({ItemOf(e.itemNumber, e.link), EventKind::Filing, e.when, e.result, e.link, {}, e.reason, {}, -1,
              e.reportFile, {}},
             true);
    for (const RecheckEvent& e : batch.rechecks)
        keep({ItemOf(e.itemNumber, e.link), EventKind::Recheck, e.when, e.outcome, e.link, {}, e.reason, e.shop,
              e.similarity >= 0 ? std::min(e.similarity, 100) : -1, e.rechecksFile, {}},
             true);
    if (rows.empty())
        return counts;
    std::set<qint64> touched;
    bool ok = Begin();
    for (std::size_t i = 0; ok && i < rows.size(); ++i) {
        const std::optional<bool> added = Insert(rows[i], &touched);
        ok = added.has_value();
        if (ok)
            ++(*added ? counts.added : counts.known);
    }
    // Refresh runs after all inserts, so each case is summarised once per batch with every new
    // event in view.
    for (auto id = touched.begin(); ok && id != touched.end(); ++id)
        ok = Refresh(*id);
    if (!ok)
        Rollback();
    else if (Commit())
        return counts;
    // After a rollback nothing from this batch stays, so every kept row counts as failed and none
    // as added or known.
    counts.failed = static_cast<int>(rows.size());
    counts.added = counts.known = 0;
    return counts;
}

WriteCounts CaseWriter::SetEvidence(const std::string& itemNumber, const QString& file)
{
    WriteCounts counts;
    const std::string item = ItemNumberOfLink(itemNumber);
    if (item.empty() || file.isEmpty()) {
        ++counts.skipped;
        return counts;
    }
    if (!Begin()) {
        ++counts.failed;
        return counts;
    }
    const std::optional<qint64> caseId = CaseId(item, false);
    // An unknown item counts as skipped; a failed lookup counts as failed.
    if (!caseId || *caseId < 0) {
        Rollback();
        ++(caseId ? counts.skipped : counts.failed);
        return counts;
    }
    QSqlQuery& query = Statement(QStringLiteral("UPDATE cases SET evidence = ? WHERE id = ? AND evidence <> ?"));
    query.addBindValue(BookName(file));
    query.addBindValue(*caseId);
    query.addBindValue(BookName(file));
    if (!query.exec()) {
        Fail(query);
        Rollback();
        ++counts.failed;
        return counts;
    }
    const bool changed = query.numRowsAffected() == 1;
    if (!Commit())
        ++counts.failed;
    else
        ++(changed ? counts.added : counts.known);
    return counts;
}

bool CaseWriter::Refresh(qint64 caseId)
{
    QSqlQuery& events = Statement(QStringLiteral("SELECT %1 FROM %2 WHERE e.case_id = ? ORDER BY %3")
                                      .arg(QLatin1String(EventColumns), QLatin1String(EventSource), QLatin1String(EventOrder)));
    events.addBindValue(caseId);
    if (!events.exec())
        return Fail(events);
    std::vector<CaseEventRecord> records;
    while (events.next())
        records.push_back(EventOfRow(events));
    events.finish();
    // The shop keys come from a first summary without authorisation, since whether the shop is
    // authorised is what the next lookup finds out.
    const ShopKeys keys = ShopKeysOf(SummariseCase(records, std::nullopt).shop);
    // With two keys for a shop, the earlier authorisation of either counts; NULL means neither is
    // authorised.
    QSqlQuery& shop = Statement(QStringLiteral("SELECT min(added) FROM shops WHERE key IN (?, ?)"));
    shop.addBindValue(ToQt(keys.first));
    shop.addBindValue(ToQt(keys.second));
    if (!shop.exec() || !shop.next())
        return Fail(shop);
    const std::optional<qint64> since = shop.value(0).isNull() ? std::nullopt : std::optional(shop.value(0).toLongLong());
    shop.finish();
    const CaseSummary summary = SummariseCase(std::move(records), since);

    QSqlQuery& before = Statement(QStringLiteral("SELECT changes FROM cases WHERE id = ?"));
    before.addBindValue(caseId);
    if (!before.exec() || !before.next())
        return Fail(before);
    const QString oldChanges = before.value(0).toString();
    before.finish();
    const QString newChanges = ChangesText(summary.changes);

    auto when = [](const std::optional<qint64>& at) { return at ? QVariant(*at) : QVariant(); };
    QSqlQuery& update = Statement(QStringLiteral(
        "UPDATE cases SET link = ?, title = ?, shop_key = ?, shop_key2 = ?, shop_name = ?, first_seen = ?, last_seen = ?,"
        " similarity = ?, verdict = ?, last_filed = ?, event_status = ?, status = ?, status_at = ?, changes = ?"
        " WHERE id = ?"));
    for (const QVariant& value :
         {QVariant(ToQt(summary.link)), QVariant(ToQt(summary.title)), QVariant(ToQt(keys.first)),
          QVariant(ToQt(keys.second)), QVariant(ToQt(summary.shop.name)), when(summary.firstSeen),
          when(summary.lastSeen), QVariant(summary.similarity), QVariant(ToQt(summary.verdict)),
          when(summary.lastFiled), QVariant(static_cast<int>(summary.eventStatus)),
          QVariant(static_cast<int>(summary.status)), QVariant(summary.StatusAt()), QVariant(newChanges),
          QVariant(caseId)})
        update.addBindValue(value);
    if (!update.exec())
        return Fail(update);
    // status_days is touched only when the history text changed; otherwise the day counts already
    // match.
    return oldChanges == newChanges || AdjustDays(oldChanges, newChanges);
}

bool CaseWriter::AdjustDays(const QString& before, const QString& after)
{
    // The old history is taken away and the new one added, so only days that really changed get a
    // nonzero delta.
    std::map<std::pair<qint64, int>, int> deltas;
    AddChanges(before, -1, &deltas);
    AddChanges(after, +1, &deltas);
    QSqlQuery& query = Statement(QStringLiteral("INSERT INTO status_days(day, status, delta) VALUES(?, ?, ?)"
                                 " ON CONFLICT(day, status) DO UPDATE SET delta = delta + excluded.delta"));
    for (const auto& [key, delta] : deltas) {
        // Zero deltas are skipped so unchanged (day, status) pairs aren't written.
        if (delta == 0)
            continue;
        query.addBindValue(key.first);
        query.addBindValue(key.second);
        query.addBindValue(delta);
        if (!query.exec())
            return Fail(query);
    }
    return true;
}

bool CaseWriter::RefreshShop(const std::string& key)
{
    // Shops change seldom: a look through every case's second key is quick enough.
    QSqlQuery& cases = Statement(QStringLiteral("SELECT id FROM cases WHERE shop_key = ? OR shop_key2 = ?"));
    cases.addBindValue(ToQt(key));
    cases.addBindValue(ToQt(key));
    if (!cases.exec())
        return Fail(cases);
    // Ids are gathered and the query finished before any Refresh, so no read of cases stays open
    // while those rows are updated.
    std::vector<qint64> ids;
    while (cases.next())
        ids.push_back(cases.value(0).toLongLong());
    cases.finish();
    for (qint64 id : ids)
        if (!Refresh(id))
            return false;
    return true;
}

bool CaseWriter::AddShop(const std::string& key, const std::string& given, const std::string& name, int kind,
                         const QDateTime& when)
{
    if (key.empty() || !Begin())
        return false;
    // A shop added again keeps the moment it was first allowed.
    QSqlQuery& query = Statement(QStringLiteral("INSERT INTO shops(key, given, name, added, kind) VALUES(?, ?, ?, ?, ?)"
                                                " ON CONFLICT(key) DO UPDATE SET given = excluded.given,"
                                                " name = excluded.name, kind = excluded.kind"));
    query.addBindValue(ToQt(key));
    query.addBindValue(ToQt(given));
    query.addBindValue(ToQt(name));
    query.addBindValue(when.toSecsSinceEpoch());
    query.addBindValue(kind);
    // The shop's row and every case it covers change in one transaction, so a failed refresh
    // leaves the shop as it was.
    if (!query.exec() || !RefreshShop(key)) {
        if (problem_.isEmpty() || query.lastError().isValid())
            Fail(query);
        Rollback();
        return false;
    }
    return Commit();
}

bool CaseWriter::RemoveShop(const std::string& key)
{
    if (key.empty() || !Begin())
        return false;
    // After the delete, RefreshShop summarises the shop's cases again without this key's
    // authorisation.
    QSqlQuery& query = Statement(QStringLiteral("DELETE FROM shops WHERE key = ?"));
    query.addBindValue(ToQt(key));
    if (!query.exec() || !RefreshShop(key)) {
        if (query.lastError().isValid())
            Fail(query);
        Rollback();
        return false;
    }
    return Commit();
}

bool CaseWriter::SetMeta(const QString& key, const QString& value)
{
    // INSERT OR IGNORE keeps the first value written for a key; this opens no transaction of its
    // own.
    QSqlQuery& query = Statement(QStringLiteral("INSERT OR IGNORE INTO meta(key, value) VALUES(?, ?)"));
    query.addBindValue(key);
    query.addBindValue(value);
    return query.exec() || Fail(query);
}
