/*
 * Turns a case's events into the summary its book row holds. SummariseCase sorts the events by
 * time and kind, and takes from them the link, title, shop, seen and filed times and the best
 * find. EventChanges then walks the events into a list of status changes, and Authorised, when the
 * shop is authorised, rewrites that list from the authorisation moment on. Change keeps each list
 * to one entry per second, with no two equal statuses in a row.
 */
#include "cases/CaseSummary.h"

#include <algorithm>

namespace {

bool IsCopyVerdict(const std::string& verdict)
{
    return verdict == "盗图" || verdict == "疑似";
}

// Records a change; changes within one second leave only the last.
void Change(std::vector<StatusChange>* changes, qint64 at, CaseStatus status)
{
    // Given [(10, 待投诉), (20, 已投诉)], adding (20, 仍在盗用) drops the 已投诉 and appends; adding (20, 待投诉)
    // drops it and appends nothing, since the status repeats.
    if (!changes->empty() && changes->back().first == at)
        changes->pop_back();
    if (changes->empty() || changes->back().second != status)
        changes->emplace_back(at, status);
}

// The statuses the events alone give, each change once.
std::vector<StatusChange> EventChanges(const std::vector<CaseEventRecord>& events)
{
    std::vector<StatusChange> changes;
    // Once an accepted complaint is seen, later copying finds mean 仍在盗用 rather than 待投诉.
    bool filed = false;
    for (const CaseEventRecord& event : events) {
        std::optional<CaseStatus> next;
        switch (event.kind) {
        case EventKind::Found:
            if (IsCopyVerdict(event.result))
                next = filed ? CaseStatus::StillCopying : CaseStatus::ToFile;
            break;
        case EventKind::Filing:
            if (event.result == "成功") {
                filed = true;
                next = CaseStatus::Filed;
            }
            break;
        case EventKind::Recheck:
            if (const auto outcome = CaseStatusFromText(event.result);
                outcome == CaseStatus::StillCopying || outcome == CaseStatus::PicturesRemoved ||
                outcome == CaseStatus::Gone)
                next = outcome;
            break;
        }
        if (!next && changes.empty())
            next = CaseStatus::ToFile;
        if (next)
            Change(&changes, event.at, *next);
    }
    return changes;
}

// The changes once the shop's authorisation covers every open status from `since` on.
std::vector<StatusChange> Authorised(const std::vector<StatusChange>& changes, qint64 since)
{
    if (changes.empty())
        return changes;
    std::vector<qint64> moments;
    for (const auto& change : changes)
        moments.push_back(change.first);
    // The authorisation moment becomes its own change point only when it falls after the first
    // change; an earlier one already covers every moment.
    if (since > changes.front().first)
        moments.push_back(since);
    std::sort(moments.begin(), moments.end());
    std::vector<StatusChange> result;
    std::size_t next = 0;
    CaseStatus current = changes.front().second;
    // Changes (100, 待投诉), (300, 已投诉) with since 200 give moments 100, 200, 300 and the result
    // (100, 待投诉), (200, 授权); at 300 已投诉 is open, shows 授权 again, and Change drops the repeat.
    for (qint64 moment : moments) {
        while (next < changes.size() && changes[next].first <= moment)
            current = changes[next++].second;
        const CaseStatus shown = moment >= since && IsOpenStatus(current) ? CaseStatus::Authorised : current;
        Change(&result, moment, shown);
    }
    return result;
}

} // namespace

CaseSummary SummariseCase(std::vector<CaseEventRecord> events, std::optional<qint64> authorisedSince)
{
    // Stable sort keeps the stored order within one second and kind; kind breaks ties because
    // Found < Filing < Recheck.
    std::stable_sort(events.begin(), events.end(), [](const CaseEventRecord& a, const CaseEventRecord& b) {
        return a.at != b.at ? a.at < b.at : a.kind < b.kind;
    });
    CaseSummary summary;
    int bestRank = -1;
    for (const CaseEventRecord& event : events) {
        if (!event.link.empty())
            summary.link = event.link;
        if (event.kind == EventKind::Filing && event.result == "成功")
            summary.lastFiled = event.at;
        // The item's page read again states its seller whole: parts an older find took
        // from elsewhere on a page (a promoted shop's link) go.
        if (event.kind == EventKind::Recheck && (!event.shop.id.empty() || !event.shop.link.empty()))
            summary.shop = event.shop;
        if (event.kind != EventKind::Found)
            continue;
        if (!event.title.empty())
            summary.title = event.title;
        for (auto [part, given] : {std::pair{&summary.shop.id, &event.shop.id}, std::pair{&summary.shop.link, &event.shop.link},
                                   std::pair{&summary.shop.name, &event.shop.name}})
            if (!given->empty())
                *part = *given;
        if (!summary.firstSeen)
            summary.firstSeen = event.at;
        summary.lastSeen = event.at;
        // A 盗图 always outranks a 疑似, whatever the similarity: 疑似 at 95 ranks 95, 盗图 at 60 ranks
        // 1060; a tie keeps the earlier find.
        const int rank = (event.result == "盗图" ? 1000 : 0) + std::max(event.similarity, 0);
        if (rank > bestRank) {
            bestRank = rank;
            summary.similarity = event.similarity;
            summary.verdict = event.result;
        }
    }
    summary.changes = EventChanges(events);
    summary.eventStatus = summary.changes.empty() ? CaseStatus::ToFile : summary.changes.back().second;
    if (authorisedSince)
        summary.changes = Authorised(summary.changes, *authorisedSince);
    summary.status = summary.changes.empty() ? CaseStatus::ToFile : summary.changes.back().second;
    return summary;
}
