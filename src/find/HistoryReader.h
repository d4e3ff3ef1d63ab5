#pragma once

#include <functional>
#include <memory>
#include <string>

#include "base/ItemNumbers.h"
#include "find/PageLoader.h"
#include "find/ReadLimits.h"

class BrowsePace;
class BrowserView;

// Reads the item numbers of the seller's complaint history in one of the finder's
// browsers, at the finder's pace, for the marks a search puts on what it finds. Nothing
// waits: `done` follows from the page's signals and answers.
class HistoryReader {
public:
    HistoryReader(BrowserView& view, BrowsePace& pace, ReadLimits limits);
    ~HistoryReader();
    HistoryReader(const HistoryReader&) = delete;
    HistoryReader& operator=(const HistoryReader&) = delete;

    // `done` gets the items, or why there are none to be had: the load's failure, or
    // "需要登录" when the marketplace shows its log-in page instead.
    void Read(const std::string& historyUrl, std::function<void(const ItemNumberSet&, const std::string& problem)> done);
    void Cancel();

private:
    BrowserView& view_;
    BrowsePace& pace_;
    const ReadLimits limits_;
    PageLoader loader_;
    std::unique_ptr<QObject> context_;
};
