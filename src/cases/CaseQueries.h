#pragma once

#include <QDate>
#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cases/CaseStatus.h"
#include "cases/CaseSummary.h"

// Which cases the tab shows.
struct CaseFilter {
    std::vector<CaseStatus> statuses; // none: every status
    std::string shopKey;              // empty: every shop (ShopKeyOf's key, as CaseRow::shopKey)
    // The status date (when the case took its status), both days included; an invalid
    // date leaves that end open.
    QDate from, to;
    int mark = 0; // CaseMark's number (WatchList.h): only the cases with this mark; 0: any
};

// One case as the tab shows it. Times are invalid when there is none.
struct CaseRow {
    qint64 id = 0;
    std::string item, link, title;
    std::string shopKey, shopName;
    CaseStatus status = CaseStatus::ToFile;
    QDateTime statusAt, firstSeen, lastSeen, lastFiled;
    int similarity = -1;
    std::string verdict;
    QString evidence; // as the book names it (relative to the data directory when inside it)
};

// Where a page of cases ended: the next page starts after it.
struct CaseCursor {
    qint64 statusAt = 0;
    qint64 id = 0;
};

struct ShopCount {
    std::string key, name; // name: the newest one a find showed, or the authorised shop's
    int cases = 0;
};

// A case to file again: what the link box needs (Case(item) tells the rest).
struct DueCase {
    std::string item, link;
};

// A case's latest accepted complaint: the link as it was filed.
struct FiledCase {
    std::string item, link;
    QDateTime filed;
};

// The number of cases in each status at the end of a day (the days on which any changed).
struct StatusDay {
    QDate day;
    std::array<int, CaseStatusCount> cases{};
};

// The read side of the book, on one connection. Every query uses an index, so each
// answers in milliseconds on a book of 100,000 cases.
class CaseQueries {
public:
    explicit CaseQueries(QSqlDatabase db) : db_(std::move(db)) {}

    // The cases the filter takes, newest status date first (then the newest case), at
    // most `limit` of them, after `after` when given.
    std::vector<CaseRow> Cases(const CaseFilter& filter, const std::optional<CaseCursor>& after, int limit) const;
    std::optional<CaseRow> Case(const std::string& itemNumber) const;
    static CaseCursor CursorAfter(const CaseRow& row);

    // Cases per status under the filter's shop and dates (its statuses left out).
    std::array<int, CaseStatusCount> StatusCounts(const CaseFilter& filter) const;
    // The `top` shops with most cases under the filter's statuses and dates (its shop
    // left out), most first; cases without a known shop are not counted.
    std::vector<ShopCount> ShopCounts(const CaseFilter& filter, int top) const;
    // Cases per status over time, for the chart.
    std::vector<StatusDay> Timeline() const;
    // Every event of a case, oldest first.
    std::vector<CaseEventRecord> History(const std::string& itemNumber) const;

    // The cases to file again: 仍在盗用, with the last accepted complaint `days` days or
    // more before `now` (the same time of day `days` dates earlier counts), oldest filing first.
    std::vector<DueCase> DueForRefiling(int days, const QDateTime& now) const;

    // The cases whose latest accepted complaint (成功) was filed on `since` or later, each
    // with that complaint's link, oldest filing first. `progress(done, total)` is told
    // every few thousand cases; it may be empty.
    std::vector<FiledCase> FiledSince(const QDate& since,
                                      const std::function<void(int done, int total)>& progress = {}) const;

    // A fact about the book (table meta), or empty.
    QString Meta(const QString& key) const;

    // Why the last query answered nothing; empty when it worked.
    QString Problem() const { return problem_; }

private:
    // Whether there is a book to ask; sets the problem for this query.
    bool Ready() const;

    QSqlDatabase db_;
    mutable QString problem_;
};
