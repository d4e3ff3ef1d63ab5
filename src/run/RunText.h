#pragma once

#include <string>
#include <vector>

#include "base/TextSplit.h"
#include "base/ItemNumbers.h"

// Removes half-width and full-width spaces.
std::string RemoveSpaces(const std::string& text);
// A line that is empty once all spaces are removed.
bool IsBlankLine(const std::string& line);

struct LinkFilterResult {
    std::string kept;                 // the kept links as typed, each followed by "\r\n"
    std::vector<std::string> dropped; // links whose item is in the history, as typed, in order
};
// Drops blank lines and the links whose item number (ItemNumberOfLink) is one of the
// complained items. A line without an item number is always kept.
LinkFilterResult FilterLinks(const std::string& linkListText, const ItemNumberSet& complained);

// Whether a page's upload queue shows the images sent to it: at least `uploaded`
// of its first five items carry "://img". The page fills its items in upload order,
// whatever slots the images came from. A queue of four pieces or fewer is not examined.
bool QueueShowsUploads(const std::string& snapshot, const std::string& queueId, const std::string& queueEnd,
                       int uploaded);
