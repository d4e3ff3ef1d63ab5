#include "find/PageLoad.h"

#include <QEventLoop>
#include <QTimer>

#include "base/TextCodec.h"
#include "browser/BrowserPage.h"
#include "browser/BrowserView.h"
#include "browser/LoadWait.h"

namespace {

// A load still under way (one that never finished, say) is stopped first: the engine
// reports a new load that follows it without a start of its own, and the end of one
// could be taken for the end of the other.
void StopLoad(BrowserPage* page, const ReadLimits& limits)
{
    if (!page->LoadInProgress())
        return;
    page->triggerAction(QWebEnginePage::Stop);
    WaitForLoadEnd(page, limits.loadMs, [&limits] { return limits.Cancelled(); });
}

// A stop is a flag without a signal: it is looked at this often while a page loads.
constexpr int StopCheckMs = 100;

} // namespace

std::string LoadPage(BrowserView& view, const std::string& url, const ReadLimits& limits)
{
    BrowserPage* page = view.Page();
    if (!page)
        return "没有浏览器";
    if (limits.Cancelled())
        return "已停止";
    StopLoad(page, limits);
    if (!view.Page())
        return "没有浏览器";
    if (limits.Cancelled())
        return "已停止";
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    bool ended = false;
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    // The loads of frames inside the page end too; only the page's own end counts,
    // and it comes after the load has started.
    bool started = false;
    QObject::connect(page, &QWebEnginePage::loadStarted, &loop, [&started] { started = true; });
    QObject::connect(page, &QWebEnginePage::loadFinished, &loop, [&] {
        if (!started)
            return;
        ended = true;
        loop.quit();
    });
    QObject::connect(page, &QObject::destroyed, &loop, &QEventLoop::quit);
    // Stopped before the engine has reported the load's start, the page has nothing to
    // stop yet: the wait must end on the flag itself.
    QTimer stop;
    QObject::connect(&stop, &QTimer::timeout, &loop, [&loop, &limits] {
        if (limits.Cancelled())
            loop.quit();
    });
    view.Navigate(url);
    limit.start(limits.loadMs);
    stop.start(StopCheckMs);
    loop.exec();
    if (!ended && limits.Cancelled()) {
        if (BrowserPage* now = view.Page(); now && now->LoadInProgress())
            now->triggerAction(QWebEnginePage::Stop);
        return "已停止";
    }
    if (!ended)
        return view.Page() ? "页面加载超时" : "没有浏览器";
    return FromQt(view.Page()->LastLoadFailure());
}
