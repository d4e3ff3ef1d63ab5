#pragma once

#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <optional>
#include <string>
#include <vector>

#include "cases/Watch.h"

// A case's mark for the seller's eye: found by a watch and not looked at yet, or due to
// be filed again. The numbers are what the book stores.
enum class CaseMark { None = 0, New = 1, DueRefile = 2 };

// The watches and the cases' marks, in the case book (tables watches, cases.mark). Every
// call is one short statement on the book's connection.
class WatchList {
public:
    explicit WatchList(QSqlDatabase db) : db_(std::move(db)) {}

    bool Available() const { return db_.isOpen(); }
    std::vector<Watch> All() const;
    std::optional<Watch> Find(qint64 id) const;
    // Adds a watch (its id is made); the new id, or 0 with the reason in Problem().
    qint64 Add(const Watch& watch);
    // Writes every field of the watch with this id.
    bool Update(const Watch& watch);
    bool Remove(qint64 id);

    // All watches paused by the seller (kept across starts).
    bool PausedAll() const;
    bool SetPausedAll(bool paused);

    // Marks the cases of these items (those in the book); how many took the mark.
    int Mark(const std::vector<std::string>& items, CaseMark mark);
    // Takes the mark off every case that has it (the seller has looked at them).
    int ClearMark(CaseMark mark);
    std::vector<std::string> Marked(CaseMark mark) const;
    int MarkedCount(CaseMark mark) const;

    // Filed cases to look at again: 已投诉 or 仍在盗用, whose last accepted complaint is
    // `days` days or more before `now`, oldest filing first.
    struct FiledCase {
        std::string item, link;
        QDateTime filed;
    };
    std::vector<FiledCase> DueForRecheck(int days, const QDateTime& now) const;

    QString Problem() const { return problem_; }

private:
    bool Done(bool ok, const class QSqlQuery& query) const;

    QSqlDatabase db_;
    mutable QString problem_;
};
