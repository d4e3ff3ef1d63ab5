#include "find/BrowsePace.h"

#include <QEventLoop>
#include <QTimer>

bool BrowsePace::NextLoad(const std::function<bool()>& stopped)
{
    while (!stopped() && lastLoad_.isValid() && lastLoad_.elapsed() < gapMs_)
        Wait(static_cast<int>(gapMs_ - lastLoad_.elapsed()));
    if (stopped())
        return false;
    lastLoad_.start();
    return true;
}

void BrowsePace::Wait(int ms)
{
    if (ms <= 0)
        return;
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    limit.start(ms);
    waiting_ = &loop;
    loop.exec();
    waiting_ = nullptr;
}

void BrowsePace::Wake()
{
    if (waiting_)
        waiting_->quit();
}
