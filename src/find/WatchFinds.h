#pragma once

#include <QString>
#include <set>
#include <string>
#include <vector>

#include "find/FoundItem.h"
#include "find/LinkBox.h"

class CaseBook;

// What one watch run found: each likely copy the seller may complain about (not their own
// item, not one filed already, not of an allowed shop) is new when the case book did not
// know it before the run, else seen again. Told each find before the book records it.
class WatchFinds {
public:
    explicit WatchFinds(const CaseBook* book) : book_(book) {}

    void Seen(const FoundItem& item);
    // The new copies as the search last told them.
    std::vector<FoundItem> NewCopies() const { return newCopies_; }
    int SeenAgain() const { return static_cast<int>(seenAgain_.size()); }

private:
    const CaseBook* book_;
    std::vector<FoundItem> newCopies_;
    std::set<std::string> seenAgain_;
};

// The marked cases (new from a watch, due to be filed again) the link box may take: never a
// case of an allowed or the seller's own shop, never one without its evidence picture,
// which the run uploads.
// `refused` gets "item number：why" for each left out.
std::vector<OfferedLink> MarkedCasesToHandOver(const CaseBook& book, const std::vector<std::string>& items,
                                               const QString& dataDirectory, std::vector<std::string>* refused);
