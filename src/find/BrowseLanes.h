#pragma once

#include <vector>

#include "find/BrowsePace.h"

class BrowserView;

// The browsers a search reads the marketplace's pages in, and the one pace their loads
// share. The first is the one the seller sees and steers (log-in, the page to scan, the
// search by picture); the others read item pages beside it, so that while one page
// waits for content it fetches late, another can load.
class BrowseLanes {
public:
    explicit BrowseLanes(int gapMs = 1000) : pace_(gapMs) {}
    BrowseLanes(const BrowseLanes&) = delete;
    BrowseLanes& operator=(const BrowseLanes&) = delete;

    // The view must outlive this; its page's loads count for the pace from now on.
    void Add(BrowserView& view);
    // Forgets the views (a window that made new ones).
    void Clear() { views_.clear(); }
    int Count() const { return int(views_.size()); }
    BrowserView& View(int lane) const { return *views_.at(std::size_t(lane)); }
    BrowsePace& Pace() { return pace_; }

private:
    std::vector<BrowserView*> views_;
    BrowsePace pace_;
};
