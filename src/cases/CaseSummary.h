#pragma once

#include <QtGlobal>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cases/CaseEvents.h"
#include "cases/CaseStatus.h"

// One event of a case as the book keeps it. Times are seconds since the epoch.
enum class EventKind { Found = 1, Filing = 2, Recheck = 3 };
struct CaseEventRecord {
    EventKind kind = EventKind::Found;
    qint64 at = 0;
    std::string result; // the verdict, the filing's result or the re-check's outcome
    std::string link, title, reason;
    ShopRef shop;
    int similarity = -1;
    std::string file; // the source file, as the book names it
};

// A status and the moment the case took it.
using StatusChange = std::pair<qint64, CaseStatus>;

// What a case's events say about it, as its row in the book holds it.
struct CaseSummary {
    std::string link;  // the newest event's that has one
    std::string title; // the newest find's that has one
    ShopRef shop;      // the newest find's shop, part by part, after the newest re-check that read its seller
    std::optional<qint64> firstSeen, lastSeen; // its finds
    std::optional<qint64> lastFiled;           // its newest accepted complaint (成功)
    int similarity = -1;  // the best find: 盗图 before 疑似, then the higher similarity
    std::string verdict;
    CaseStatus eventStatus = CaseStatus::ToFile; // from the events alone
    CaseStatus status = CaseStatus::ToFile;      // with the shop's authorisation
    std::vector<StatusChange> changes;           // every change of status, oldest first
    qint64 StatusAt() const { return changes.empty() ? 0 : changes.back().first; }
};

// The rule, over the events in time order (at one second: finds, then filings, then
// re-checks):
// - a find (盗图 or 疑似) makes the case 待投诉 until a complaint was accepted, and
//   仍在盗用 after one (also after 已删图 or 已下架: it is up and copying again);
// - an accepted complaint (成功) makes it 已投诉; 未成功, 已停止 and 已投诉跳过 change nothing;
// - a re-check's 仍在盗用, 已删图 or 已下架 makes it that; 无法打开 and 未复查 change nothing;
// - a case whose first event changes nothing starts as 待投诉.
// Then, when its shop is authorised (since `authorisedSince`), every open status from
// that moment on is 授权; 已删图 and 已下架 stay as they are.
CaseSummary SummariseCase(std::vector<CaseEventRecord> events, std::optional<qint64> authorisedSince);
