#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

// What a watch searches. The numbers are what the book stores: never renumber them.
enum class WatchKind {
    Keywords = 0, // the keyword search for `keywords`
    Pictures = 1, // the search by picture with `originals` (none: every original)
    Page = 2,     // the listing or shop page at `url`
    Recheck = 3,  // the filed items due for a re-check
};

// A saved search the program runs by itself every `intervalMinutes`, inside the hours of
// the day from `windowStart` to `windowEnd` (minutes after midnight; the same number, or
// -1, for any time; a window may run past midnight).
struct Watch {
    static constexpr int MinInterval = 1;
    static constexpr int MaxInterval = 30 * 24 * 60;
    static constexpr int FailuresMarked = 3;

    qint64 id = 0;
    WatchKind kind = WatchKind::Keywords;
    QString name;
    QString keywords;
    QStringList originals;
    QString url;
    int pages = 1;
    int intervalMinutes = 24 * 60;
    int windowStart = -1;
    int windowEnd = -1;
    bool paused = false;
    QDateTime lastRun, nextRun;
    int failures = 0; // in a row
    QString lastReason;

    bool HasWindow() const { return windowStart >= 0 && windowEnd >= 0 && windowStart != windowEnd; }
    bool Failing() const { return failures >= FailuresMarked; }
};

// 关键词, 以图搜图, 页面, 复查.
QString WatchKindText(WatchKind kind);
// The watch's name, or what it searches when it has none ("关键词：碎花连衣裙").
QString WatchTitle(const Watch& watch);
