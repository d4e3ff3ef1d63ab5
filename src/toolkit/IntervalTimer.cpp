#include "toolkit/IntervalTimer.h"

#include <QTimer>

namespace {
unsigned nextTimerId = 0;
}

IntervalTimer::IntervalTimer() = default;

IntervalTimer::~IntervalTimer()
{
    Stop();
}

bool IntervalTimer::Arm(int ms)
{
    if (!timer_) {
        timer_ = std::make_unique<QTimer>();
        timer_->setTimerType(Qt::PreciseTimer);
        QObject::connect(timer_.get(), &QTimer::timeout, [this] { Tick(); });
    }
    timer_->start(ms); // restarts a running timer with the new period
    if (timerId_ == 0) {
        if (++nextTimerId == 0)
            ++nextTimerId;
        timerId_ = nextTimerId;
    }
    return timerId_ != 0;
}

void IntervalTimer::Tick()
{
    // The callback may re-arm or stop this timer; run a copy.
    if (auto callback = callback_)
        callback();
}

bool IntervalTimer::Start(int intervalMs, Callback callback)
{
    if (timerId_ != 0)
        return false;
    interval_ = intervalMs;
    callback_ = std::move(callback);
    if (intervalMs > 0)
        Arm(intervalMs);
    return timerId_ != 0;
}

bool IntervalTimer::Stop()
{
    if (timerId_ == 0)
        return false;
    if (timer_)
        timer_->stop();
    timerId_ = 0;
    interval_ = 0;
    callback_ = {};
    return true;
}

bool IntervalTimer::SetInterval(int ms)
{
    interval_ = ms;
    if (ms > 0)
        return Arm(ms);
    if (timerId_ == 0)
        return false;
    if (timer_)
        timer_->stop();
    timerId_ = 0;
    return true;
}
