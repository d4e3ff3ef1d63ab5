#pragma once

#include <string>

#include "find/FoundItem.h"

class BrowserView;

// How far a search has come, for the window's progress line.
struct FinderProgress {
    int pagesRead = 0;       // listing and item pages read
    int picturesMatched = 0; // candidate pictures judged (unreadable ones included)
    int picturesWaiting = 0; // pictures being fetched or matched
    int itemsFound = 0;      // distinct items among the listings
};

// What a search needs of the window it runs in (as the complaint run has RunHost).
// The finder window implements it; tests give a small host over a plain browser.
class FinderHost {
public:
    virtual ~FinderHost() = default;
    // The finder's own browser (same profile as the main one).
    virtual BrowserView& Browser() = 0;
    // A new item, or an update of one (same itemNumber).
    virtual void ItemFound(const FoundItem& item) = 0;
    virtual void Progress(const FinderProgress& progress) = 0;
    // One line for the window's status (Chinese).
    virtual void Status(const std::string& line) = 0;
};
