/*
 * Computes watch times from a daily window in minutes after midnight and an interval clamped to
 * the allowed range. InWindow handles windows that wrap past midnight. FirstAllowed moves a time
 * to the window's next start. NextRun adds the interval, then applies FirstAllowed. IsDue combines
 * the pause flag, nextRun and the window.
 */
#include "find/WatchSchedule.h"

#include <algorithm>

namespace WatchSchedule {

namespace {
int MinuteOfDay(const QDateTime& time)
{
    return time.time().hour() * 60 + time.time().minute();
}
} // namespace

bool InWindow(const Watch& watch, const QDateTime& time)
{
    if (!watch.HasWindow())
        return true;
    const int minute = MinuteOfDay(time);
    if (watch.windowStart < watch.windowEnd)
        return minute >= watch.windowStart && minute < watch.windowEnd;
    // Example: start 1320 and end 360 take in 23:30 and 05:00 but not 12:00.
    return minute >= watch.windowStart || minute < watch.windowEnd; // past midnight
}

QDateTime FirstAllowed(const Watch& watch, const QDateTime& time)
{
    if (InWindow(watch, time))
        return time;
    QDateTime start(time.date(), QTime(watch.windowStart / 60, watch.windowStart % 60));
    // A start already passed today moves to tomorrow.
    if (start <= time)
        start = QDateTime(time.date().addDays(1), start.time());
    return start;
}

QDateTime NextRun(const Watch& watch, const QDateTime& from)
{
    const int minutes = std::clamp(watch.intervalMinutes, Watch::MinInterval, Watch::MaxInterval);
    return FirstAllowed(watch, from.addSecs(qint64(minutes) * 60));
}

bool IsDue(const Watch& watch, const QDateTime& now)
{
    return !watch.paused && watch.nextRun.isValid() && watch.nextRun <= now && InWindow(watch, now);
}

} // namespace WatchSchedule
