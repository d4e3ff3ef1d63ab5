#include "run/PageWait.h"

#include <QElapsedTimer>
#include <QJsonArray>

#include "base/EventPump.h"
#include "browser/BrowserPage.h"
#include "browser/BrowserView.h"
#include "browser/HtmlDocument.h"
#include "browser/LoadWait.h"
#include "browser/PageDriver.h"
#include "base/TextCodec.h"
#include "run/RunControl.h"

namespace {

constexpr int StopCheckMs = 100;

DocumentRef ShownDocument(BrowserView& browser, int callLimitMs)
{
    DocumentRef document;
    HtmlDocument::DocumentFromWindow(HtmlDocument::FindServerWindow(browser.GetHandle()), document);
    document.SetCallLimit(callLimitMs);
    return document;
}

// Sleeps until the page's load has ended, the limit passes, the run is asked to stop or
// the page goes.
void WaitForLoadEnd(const DocumentRef& document, const RunControl& control, qint64 limitMs)
{
    ::WaitForLoadEnd(qobject_cast<BrowserPage*>(document.Page()), int(limitMs),
                     [&control] { return control.StopRequested(); });
}

} // namespace

PageState WaitPageReady(BrowserView& browser, const RunControl& control, const LogSink& log, qint64 requestedMsAgo)
{
    const bool fast = control.GetPacing() == Pacing::Fast;
    // Gives the navigation the caller has just started time to replace the old page;
    // at the fast pace only the gap between actions, the load signals telling the rest.
    DelayWithEvents(int((fast ? ActionGapMs : 1000) - requestedMsAgo));
    // Taken once: it follows the view to whatever page it shows at each look.
    const DocumentRef document = ShownDocument(browser, control.Limits().scriptCallMs);
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        WaitForLoadEnd(document, control, control.Limits().pageWaitMs - clock.elapsed());
        // The page answers while the pause after the look runs.
        const PendingCall look = PageDriver::StartReadyStateRead(document);
        const auto* page = qobject_cast<const BrowserPage*>(document.Page());
        if (!fast && !(page && page->LoadInProgress()))
            DelayWithEvents(StopCheckMs);
        const QVariant answer = look.Result();
        const std::string state = answer.typeId() == QMetaType::QString ? FromQt(answer.toString()) : std::string();
        // The document read may still be the one a requested load is about to replace.
        page = qobject_cast<const BrowserPage*>(document.Page());
        const bool replaced = page && page->LoadInProgress();
        ProcessEvents();
        if (state == "complete" && !replaced)
            return PageState::Complete;
        if (control.StopRequested())
            return PageState::Stopped;
        if (clock.elapsed() >= control.Limits().pageWaitMs) {
            if (log)
                log(PageWaitGaveUpLine);
            return PageState::GaveUp;
        }
        // No load under way and still not complete (no page, a page writing itself):
        // no signal will come, so look again shortly.
        if (!replaced && fast)
            DelayWithEvents(StopCheckMs);
    }
}

void ScrollPage(BrowserView& browser, int top, int left)
{
    ProcessEvents();
    const DocumentRef document = ShownDocument(browser, DocumentRef::DefaultCallLimitMs);
    // The scrolling element is the one that really scrolls, in standards and quirks mode
    // alike. Nothing waits for the answer: whatever is done on the page next comes after.
    document.Post("var element = document.scrollingElement || document.documentElement;\n"
                  "if (!element) return false;\n"
                  "element.scrollTop = args[0];\n"
                  "element.scrollLeft = args[1];\n"
                  "return true;",
                  QJsonArray{top, left});
}
