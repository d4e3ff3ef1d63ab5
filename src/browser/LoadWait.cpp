#include "browser/LoadWait.h"

#include <QEventLoop>
#include <QTimer>

#include "browser/BrowserPage.h"

namespace {
constexpr int StopCheckMs = 100;
}

void WaitForLoadEnd(BrowserPage* page, int limitMs, const std::function<bool()>& stopping)
{
    if (!page || !page->LoadInProgress() || limitMs <= 0)
        return;
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(page, &QWebEnginePage::loadFinished, &loop, &QEventLoop::quit);
    QObject::connect(page, &QObject::destroyed, &loop, &QEventLoop::quit);
    // A stop request is a flag without a signal: it is looked at now and then.
    QTimer stop;
    if (stopping)
        QObject::connect(&stop, &QTimer::timeout, &loop, [&loop, &stopping] {
            if (stopping())
                loop.quit();
        });
    limit.start(limitMs);
    if (stopping)
        stop.start(StopCheckMs);
    loop.exec();
}
