#pragma once

#include <QElapsedTimer>
#include <QVariantList>
#include <functional>
#include <memory>

#include "browser/HtmlDocument.h"
#include "find/ReadLimits.h"

class QObject;

// Scrolls the shown page to its end the way a reader does, a view at a time, so that
// pictures a page loads only when they come into view (and items it appends near its
// end) are there to be read. Each step stays until the page has drawn it (two frames)
// and at least limits.stepMs, time for the page's own scroll handlers; at the end it
// waits until nothing has changed for limits.endQuietMs (the time a page may take to
// fetch what it appends there) and no picture is still loading. Nothing waits: each step
// goes on from the page's answer or a timer.
class PageScroller {
public:
    explicit PageScroller(DocumentRef document, ReadLimits limits = {});
    ~PageScroller();
    PageScroller(const PageScroller&) = delete;
    PageScroller& operator=(const PageScroller&) = delete;

    // `reachedEnd` runs each time the end is reached, before the wait there (a listing
    // reads what it holds so far); `done` gets whether the end stayed the end (false when
    // a limit came first or the page could not be scrolled: no page, no answer).
    void ScrollToEnd(std::function<void()> reachedEnd, std::function<void(bool toTheEnd)> done);
    // Ends the scrolling; `done` is not called.
    void Cancel();

private:
    struct Look;
    void Step();
    void AwaitFrame(const QString& token, bool moved);
    void AtEnd();
    void WatchEnd(const QVariantList& lastShape, qint64 quietSince);
    void After(int ms, std::function<void()> next);
    void Finish(bool toTheEnd);

    DocumentRef document_;
    ReadLimits limits_;
    std::function<void()> reachedEnd_;
    std::function<void(bool)> done_;
    QElapsedTimer clock_;
    QElapsedTimer stepClock_;
    QElapsedTimer endClock_;
    int steps_ = 0;
    // Answers and timers of the scroll under way; a cancel drops them with it.
    std::unique_ptr<QObject> context_;
};
