#pragma once

#include <memory>
#include <vector>

#include "find/BrowsePace.h"

class BrowserView;
class MatchEngineKeeper;

// The browsers a search reads the marketplace's pages in, and the one pace their loads
// share. The first is the one the seller sees and steers (log-in, the page to scan, the
// search by picture); the others read item pages beside it, so that while one page
// waits for content it fetches late, another can load. Beside them, the matching engine
// the searches and re-checks that read in them share.
class BrowseLanes {
public:
    explicit BrowseLanes(int gapMs = 1000);
    ~BrowseLanes();
    BrowseLanes(const BrowseLanes&) = delete;
    BrowseLanes& operator=(const BrowseLanes&) = delete;

    // The view must outlive this; its page's loads count for the pace from now on.
    void Add(BrowserView& view);
    // Forgets the views (a window that made new ones).
    void Clear() { views_.clear(); }
    int Count() const { return int(views_.size()); }
    BrowserView& View(int lane) const { return *views_.at(std::size_t(lane)); }
    BrowsePace& Pace() { return pace_; }
    MatchEngineKeeper& Engines() { return *engines_; }

private:
    std::vector<BrowserView*> views_;
    BrowsePace pace_;
    std::unique_ptr<MatchEngineKeeper> engines_;
};
