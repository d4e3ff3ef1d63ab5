/*
 * Loads a page without holding the caller, moving through three phases. Load either reports a
 * missing page, navigates at once, or stops a load still under way and waits for its loadFinished
 * (or the limit) before Navigate. Navigate watches loadingChanged and takes only an end that
 * follows its own start. One single-shot timer serves both Stopping and Loading. Finish and Cancel
 * both drop every watched connection and stop the timer. Each connection has context_ as its
 * receiver, so it is broken when the loader is destroyed.
 */
#include "find/PageLoader.h"

#include "base/TextCodec.h"
#include "browser/BrowserPage.h"
#include "browser/BrowserView.h"

#include <QWebEngineLoadingInfo>

PageLoader::PageLoader(BrowserView& view, ReadLimits limits) : view_(view), limits_(std::move(limits))
{
    limit_.setSingleShot(true);
    QObject::connect(&limit_, &QTimer::timeout, &context_, [this] {
        if (phase_ == Phase::Stopping) { // the stopped load never said it ended: go on anyway
            Navigate();
            return;
        }
        Finish(view_.Page() ? "页面加载超时" : "没有浏览器");
    });
}

PageLoader::~PageLoader()
{
    Disconnect();
}

void PageLoader::Load(const std::string& url, std::function<void(const std::string&)> done)
{
    Cancel();
    url_ = url;
    done_ = std::move(done);
    BrowserPage* page = view_.Page();
    phase_ = Phase::Stopping;
    if (!page) {
        // The zero delay keeps done from being called inside Load itself, so a caller always hears
        // the result after Load has returned, even when there is no page.
        QTimer::singleShot(0, &context_, [this] { Finish("没有浏览器"); });
        return;
    }
    if (!page->LoadInProgress()) {
        Navigate();
        return;
    }
    page->triggerAction(QWebEnginePage::Stop);
    // If the stopped load never reports its end, the limit timer's Stopping branch calls Navigate
    // instead, so a silent stop costs at most loadMs.
    finished_connection_ = QObject::connect(page, &QWebEnginePage::loadFinished, &context_, [this] {
        QObject::disconnect(finished_connection_);
        Navigate();
    });
    gone_connection_ = QObject::connect(page, &QObject::destroyed, &context_, [this] { Finish("没有浏览器"); });
    limit_.start(limits_.loadMs);
}

void PageLoader::Navigate()
{
    Disconnect();
    BrowserPage* page = view_.Page();
    if (!page) {
        Finish("没有浏览器");
        return;
    }
    // Set before navigating: from here on the limit timer finishes with a timeout rather than
    // starting another navigation.
    phase_ = Phase::Loading;
    started_ = false;
    // The end of a load that was under way before ours started is not ours. The page
    // notes a load's failure on the same signal, before this hears of it.
    started_connection_ = QObject::connect(page, &QWebEnginePage::loadingChanged, &context_,
                                           [this](const QWebEngineLoadingInfo& info) {
                                               if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus) {
                                                   started_ = true;
                                                   return;
                                               }
                                               if (!started_)
                                                   return;
                                               BrowserPage* now = view_.Page();
                                               // Any status after our own start ends the wait,
                                               // whether the load succeeded, failed or was stopped;
                                               // the page's last failure is empty after a load that
                                               // succeeded.
                                               Finish(now ? FromQt(now->LastLoadFailure()) : "没有浏览器");
                                           });
    gone_connection_ = QObject::connect(page, &QObject::destroyed, &context_, [this] { Finish("没有浏览器"); });
    view_.Navigate(url_);
    // The limit restarts here, so a stop that came first and this load each get the full loadMs.
    limit_.start(limits_.loadMs);
}

void PageLoader::Finish(const std::string& problem)
{
    Disconnect();
    limit_.stop();
    phase_ = Phase::Idle;
    if (!done_)
        return;
    // The callback is moved out and cleared before it runs, so done may call Load again without
    // its new callback being wiped afterwards.
    auto done = std::move(done_);
    done_ = nullptr;
    done(problem);
}

void PageLoader::Cancel()
{
    // Busy is read before the phase is reset: only a loader that was mid-load stops the page, so
    // cancelling an idle loader leaves alone a load started some other way.
    const bool loading = Busy();
    Disconnect();
    limit_.stop();
    phase_ = Phase::Idle;
    done_ = nullptr;
    if (loading)
        if (BrowserPage* page = view_.Page(); page && page->LoadInProgress())
            page->triggerAction(QWebEnginePage::Stop);
}

void PageLoader::Disconnect()
{
    QObject::disconnect(started_connection_);
    QObject::disconnect(finished_connection_);
    QObject::disconnect(gone_connection_);
    // The handles are cleared so a later Disconnect does nothing to connections that are already
    // gone.
    started_connection_ = finished_connection_ = gone_connection_ = {};
}
