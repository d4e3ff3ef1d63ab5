#pragma once

#include <string>

#include "find/RecheckItem.h"

class BrowseLanes;

struct RecheckProgress {
    int checked = 0; // links with an outcome
    int total = 0;   // links to look at
    int originalsPrepared = 0; // originals whose features are ready
    int originalsTotal = 0;    // originals to prepare
};

// How a re-check ended.
struct RecheckSummary {
    bool stopped = false;     // the seller stopped it
    bool logInNeeded = false; // it stopped on the marketplace's log-in page
    int counts[5] = {};       // links per RecheckOutcome
};

// What a re-check needs of the window it runs in; the finder window gives it its
// browsers, so a re-check and a search share the pace and the log-in.
class RecheckHost {
public:
    virtual ~RecheckHost() = default;
    virtual BrowseLanes& Lanes() = 0;
    virtual void ItemRechecked(const RecheckItem& item) = 0;
    virtual void Progress(const RecheckProgress& progress) = 0;
    // One line for the window's status (Chinese).
    virtual void Status(const std::string& line) = 0;
    // The re-check has ended; nothing of it follows. Its items: every link asked about
    // that got an outcome, in the order asked.
    virtual void RecheckEnded(const RecheckSummary& summary) = 0;
};
