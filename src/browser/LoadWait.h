#pragma once

#include <functional>

class BrowserPage;

// Holds the caller (events still running) until the page's load under way ends, the
// limit passes, `stopping` says so (asked every 100 ms) or the page goes. Returns at
// once when no load is under way.
void WaitForLoadEnd(BrowserPage* page, int limitMs, const std::function<bool()>& stopping = {});
