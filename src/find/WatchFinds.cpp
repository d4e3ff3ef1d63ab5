/*
 * Sorts a watch run's finds into new copies and copies seen again, and picks which marked cases
 * may go to the link box. Seen keeps only finds that are unmarked or in the box and judged a copy
 * or suspect. An item the case book already holds is counted once as seen again.
 * MarkedCasesToHandOver looks each item up in the book and offers its link only if the case is not
 * of an authorised or own shop, its evidence picture exists and it has a link.
 */
#include "find/WatchFinds.h"

#include <QFileInfo>
#include <algorithm>
#include <set>

#include "cases/CaseBook.h"
#include "images/EvidenceFile.h"

void WatchFinds::Seen(const FoundItem& item)
{
    if (item.mark != ItemMark::None && item.mark != ItemMark::InBox)
        return;
    if (item.match.verdict != Verdict::Copy && item.match.verdict != Verdict::Suspect)
        return;
    // The new copies are searched before the book is asked: the book records a find after this
    // call, so a later report of a new copy would otherwise count as seen again.
    auto known = std::find_if(newCopies_.begin(), newCopies_.end(),
                              [&](const FoundItem& other) { return other.itemNumber == item.itemNumber; });
    if (known != newCopies_.end()) {
        *known = item;
        return;
    }
    if (seenAgain_.count(item.itemNumber))
        return;
    // With no book, every find counts as new.
    if (book_ && book_->Queries().Case(item.itemNumber))
        seenAgain_.insert(item.itemNumber);
    else
        newCopies_.push_back(item);
}

std::vector<OfferedLink> MarkedCasesToHandOver(const CaseBook& book, const std::vector<std::string>& items,
                                               const QString& dataDirectory, std::vector<std::string>* refused)
{
    std::vector<OfferedLink> links;
    // Authorised and own shops alike: neither is complained about.
    std::set<std::string> authorisedKeys;
    for (const AuthorisedShop& shop : book.Shops())
        authorisedKeys.insert(shop.key);
    for (const std::string& item : items) {
        const std::optional<CaseRow> row = book.Queries().Case(item);
        // Items the book does not know are skipped without a line in `refused`.
        if (!row)
            continue;
        std::string why;
        // Only the first reason that applies is given.
        if (row->status == CaseStatus::Authorised || authorisedKeys.count(row->shopKey))
            why = "授权店铺或我的店铺";
        else if (!QFileInfo::exists(EvidencePath(dataDirectory, item)))
            why = "没有证据图片";
        else if (row->link.empty())
            why = "没有链接";
        if (!why.empty()) {
            if (refused)
                refused->push_back(item + "：" + why);
            continue;
        }
        links.push_back({item, row->link});
    }
    return links;
}
