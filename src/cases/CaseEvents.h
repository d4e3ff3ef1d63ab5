#pragma once

#include <QDateTime>
#include <QString>
#include <string>
#include <vector>

// What the finder, the run and the re-check tell the case book, one event each. Item
// numbers are taken as the link box takes them (full-width digits and leading zeros
// do not count); an event without one, in its own field or its link, is no case's, and
// neither is one without a valid time. Times are kept to the second.

// A shop as a page shows it; any part may be empty.
struct ShopRef {
    std::string id;   // the seller's or the shop's number
    std::string link; // the shop's address
    std::string name; // the shop's name as shown
};

// The finder judged an item's pictures. Only 盗图 and 疑似 make a case: other verdicts
// are no copy and are not kept.
struct FoundEvent {
    std::string itemNumber, link, title;
    ShopRef shop;
    int similarity = 0;    // 0 to 100
    std::string verdict;   // 盗图 or 疑似
    QString evidenceFile;  // the item's evidence picture, when one is saved already
    QDateTime when;
    QString sourceFile;    // the finds file the search saved, when known
};

// The run ended a link: a row of its report.
struct FilingEvent {
    std::string itemNumber, link;
    QDateTime when;
    std::string result; // 成功, 未成功, 已停止, 已投诉跳过 (as the report writes it)
    std::string reason;
    QString reportFile;
};

// The re-check looked at a filed item again: a row of its rechecks file.
struct RecheckEvent {
    std::string itemNumber, link;
    QDateTime when;
    std::string outcome; // 已下架, 已删图, 仍在盗用, 无法打开, 未复查
    std::string reason;  // 说明
    int similarity = -1; // -1: none
    QString rechecksFile;
    // The item's seller as its page states it, when the page was read and told: it
    // replaces the shop the case had, which may have been read from another part of a page.
    ShopRef shop;
};

// Several events written in one transaction (an imported file, a batch of a benchmark).
struct EventBatch {
    std::vector<FoundEvent> found;
    std::vector<FilingEvent> filings;
    std::vector<RecheckEvent> rechecks;

    std::size_t Size() const { return found.size() + filings.size() + rechecks.size(); }
};

// What became of events handed to the book.
struct WriteCounts {
    int added = 0;    // new to the book
    int known = 0;    // the book held them already
    int skipped = 0;  // no case's: no item number or time, or a find that is no copy
    int failed = 0;   // not written: the book could not be written (the log says why)
    int waiting = 0;  // held in memory until the book can be written again
};
