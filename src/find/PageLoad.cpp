#include "find/PageLoad.h"

#include <QEventLoop>
#include <QTimer>

#include "base/TextCodec.h"
#include "browser/BrowserPage.h"
#include "browser/BrowserView.h"

std::string LoadPage(BrowserView& view, const std::string& url, const ReadLimits& limits)
{
    BrowserPage* page = view.Page();
    if (!page)
        return "没有浏览器";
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
    view.Navigate(url);
    limit.start(limits.loadMs);
    loop.exec();
    if (!ended)
        return view.Page() ? "页面加载超时" : "没有浏览器";
    return FromQt(view.Page()->LastLoadFailure());
}
