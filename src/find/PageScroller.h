#pragma once

#include "browser/HtmlDocument.h"
#include "find/ReadLimits.h"

// Scrolls the shown page to its end the way a reader does, a view at a time, so that
// pictures a page loads only when they come into view (and items it appends near its
// end) are there to be read. After each step it waits for the page to settle: no
// picture near the view still loading and nothing added for limits.quietMs (at the end
// for limits.endQuietMs, the time a page may take to fetch what it appends there).
class PageScroller {
public:
    explicit PageScroller(DocumentRef document, ReadLimits limits = {});

    // Scrolls until the end stays the end; false when a limit (steps, time) came
    // first or the page could not be scrolled at all (no page, no answer).
    bool ScrollToEnd() const;

private:
    struct Look;
    Look LookAtPage() const;
    // Waits until the page has stayed unchanged for quietMs; false when it did not
    // within the settle limit.
    bool Settle(int quietMs) const;

    DocumentRef document_;
    ReadLimits limits_;
};
