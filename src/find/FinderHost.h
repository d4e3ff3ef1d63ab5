#pragma once

#include <QString>
#include <string>
#include <utility>
#include <vector>

#include "find/FoundItem.h"

class BrowseLanes;

// How far a search has come, for the window's progress line.
struct FinderProgress {
    int pagesRead = 0;       // listing and item pages read
    int picturesMatched = 0; // candidate pictures judged (unreadable ones included)
    int picturesWaiting = 0; // pictures being fetched or matched
    int itemsFound = 0;      // distinct items among the listings
    int pictureSearches = 0;     // originals searched by picture so far (uploaded and read, or failed)
    int pictureSearchTotal = 0;  // originals to search by picture
    int originalsPrepared = 0;   // originals whose features are ready (read back or made)
    int originalsTotal = 0;      // originals to prepare
};

// How a search ended.
struct FinderSummary {
    bool stopped = false;      // the seller stopped it
    bool logInNeeded = false;  // the marketplace showed its log-in page instead of a listing
    int items = 0;             // items looked at
    VerdictCounts verdicts;
    // Originals the search by picture could not upload, each with why.
    std::vector<std::pair<QString, std::string>> uploadFailures;
    // Sources that gave nothing: listing pages that did not load, each with why.
    std::vector<std::string> sourceFailures;
};

// What a search needs of the window it runs in (as the complaint run has RunHost).
// The finder window implements it; tests give a small host over plain browsers.
class FinderHost {
public:
    virtual ~FinderHost() = default;
    // The finder's browsers (same profile as the main one) and their pace.
    virtual BrowseLanes& Lanes() = 0;
    // A new item, or an update of one (same itemNumber).
    virtual void ItemFound(const FoundItem& item) = 0;
    virtual void Progress(const FinderProgress& progress) = 0;
    // One line for the window's status (Chinese).
    virtual void Status(const std::string& line) = 0;
    // The search has ended (finished, stopped, or given up); nothing of it follows.
    virtual void SearchEnded(const FinderSummary& summary) = 0;
};
