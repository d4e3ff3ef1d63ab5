#pragma once

#include <QtGlobal>
#include <string>

#include "base/ActivityLog.h"

class BrowserView;
class RunControl;

// How a wait for a page ended.
enum class PageState { Complete, GaveUp, Stopped };

// Holds the caller (events still running) until the browser's page is complete.
// A page that never completes is given up at the control's page-wait limit, with a
// log line; a stop request ends the wait at once. Either way the caller goes on.
// The first pause (the new page's time to replace the old) counts from the moment the
// load was asked for, requestedMsAgo before the call.
PageState WaitPageReady(BrowserView& browser, const RunControl& control, const LogSink& log = AppendLog,
                        qint64 requestedMsAgo = 0);
// Scrolls the browser's page; positions beyond the page are clamped by the browser.
void ScrollPage(BrowserView& browser, int top = 0, int left = 0);

// Log line of a wait that reached its limit.
constexpr const char* PageWaitGaveUpLine = "    页面等待超时，继续下一步";
