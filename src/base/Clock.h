#pragma once

#include <QDateTime>

// The time of day as the program's schedules see it: the wall clock, or a test's, which
// can pass a week in a second.
class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime Now() const = 0;
};

class SystemClock final : public Clock {
public:
    QDateTime Now() const override { return QDateTime::currentDateTime(); }
};
