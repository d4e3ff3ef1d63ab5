#pragma once

#include <QDateTime>

#include "cases/Watch.h"

// When watches run. A watch is due once its next time has come and the time of day is in
// its window; however long the program was closed or the machine slept, a watch that fell
// due runs once, and its next time counts from that run.
namespace WatchSchedule {

// Whether the time of day is inside the watch's window (always, without one).
bool InWindow(const Watch& watch, const QDateTime& time);
// `time` when it is in the window, else the window's next start.
QDateTime FirstAllowed(const Watch& watch, const QDateTime& time);
// When a watch that ran (or was made) at `from` runs next.
QDateTime NextRun(const Watch& watch, const QDateTime& from);
bool IsDue(const Watch& watch, const QDateTime& now);

} // namespace WatchSchedule
