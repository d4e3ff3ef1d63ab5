#pragma once

// Holds the caller (events still running) until MainBrowser's page is complete.
// A page that never completes is given up after PageWaitLimit, with a log line, and
// a quit request ends the wait at once; either way the caller goes on (true).
bool WaitPageReady();
// Scrolls MainBrowser's page; positions beyond the page are clamped by the browser.
void ScrollPage(int top = 0, int left = 0);

// Log line of a wait that reached its limit.
constexpr const char* PageWaitGaveUpLine = "    页面等待超时，继续下一步";
void SetPageWaitLimit(int ms);
int PageWaitLimit();
