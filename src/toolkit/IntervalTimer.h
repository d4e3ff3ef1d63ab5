#pragma once

#include <functional>
#include <memory>

class QTimer;

// A repeating timer of the interface thread: its ticks run inside whatever event
// loop that thread is spinning (modal dialogs and waits included).
// Dormant while its id is 0, armed otherwise.
class IntervalTimer {
public:
    using Callback = std::function<void()>;

    IntervalTimer();
    ~IntervalTimer();
    IntervalTimer(const IntervalTimer&) = delete;
    IntervalTimer& operator=(const IntervalTimer&) = delete;

    void Destroy() { Stop(); }
    bool Start(int intervalMs, Callback callback);
    bool Stop();
    int GetInterval() const { return interval_; }
    bool SetInterval(int ms);

    unsigned TimerId() const { return timerId_; }
    bool HasCallback() const { return static_cast<bool>(callback_); }

private:
    bool Arm(int ms);
    void Tick();

    std::unique_ptr<QTimer> timer_;
    unsigned timerId_ = 0;
    int interval_ = 0;
    Callback callback_;
};
