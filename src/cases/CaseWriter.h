#pragma once

#include <QDateTime>
#include <QHash>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <optional>
#include <set>
#include <string>

#include "cases/CaseEvents.h"
#include "cases/CaseSummary.h"

// The book's write side on one connection: events in, each case's row kept up to date
// with its events in the same transaction, and the authorised shops. Every call is one
// transaction: all of it is in the book afterwards, or none of it.
class CaseWriter {
public:
    // Files under `dataDirectory` are named relative to it ("finds/20261201-100000.csv").
    CaseWriter(QSqlDatabase db, QString dataDirectory);

    WriteCounts Write(const EventBatch& batch);
    // The item's evidence picture; a case must exist for it (its find comes first).
    WriteCounts SetEvidence(const std::string& itemNumber, const QString& file);

    // Adds the shop of this key (or gives it the new name and kind: ShopKind's number)
    // and marks its open cases 授权; false when the key is empty or the book could not
    // be written.
    bool AddShop(const std::string& key, const std::string& given, const std::string& name, int kind,
                 const QDateTime& when);
    // Removes it: its cases take their events' status again.
    bool RemoveShop(const std::string& key);

    // Notes a fact about the book (table meta); one noted before keeps its first value.
    bool SetMeta(const QString& key, const QString& value);

    // Why the last call failed, as text and as the driver told it.
    QString Problem() const { return problem_; }
    QSqlError Error() const { return error_; }

private:
    struct Row; // an event as it is written
    // The statement of this text, prepared once on the connection.
    QSqlQuery& Statement(const QString& sql);
    bool Begin();
    bool Commit();
    void Rollback();
    bool Fail(const QSqlQuery& query);
    std::optional<qint64> CaseId(const std::string& item, bool make);
    std::optional<qint64> FileId(const QString& file);
    QString BookName(const QString& file) const;
    // Inserts the event unless the book holds it; nullopt on failure, else whether it was new.
    std::optional<bool> Insert(const Row& row, std::set<qint64>* touched);
    bool Refresh(qint64 caseId);
    bool RefreshShop(const std::string& key);
    bool AdjustDays(const QString& before, const QString& after);

    QSqlDatabase db_;
    QString dataDirectory_;
    QHash<QString, QSqlQuery> statements_;
    QHash<QString, qint64> files_; // files named so far, forgotten with a rolled back transaction
    QString problem_;
    QSqlError error_;
};
