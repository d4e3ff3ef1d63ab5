#pragma once

#include <QElapsedTimer>
#include <QString>
#include <optional>

// How far a long piece of work has come: what it is, how many of how many are done, and
// (from the pace so far) about how long the rest will take.
class WorkProgress {
public:
    // Begins a new piece of work; the time left is measured from here.
    void Begin(const QString& label, int total);
    void Update(int done, int total);
    bool Active() const { return clock_.isValid(); }
    int Done() const { return done_; }
    int Total() const { return total_; }
    // "以图搜图 12 / 2,005，约剩 3 小时"; the time left once the first one is done.
    QString Text() const;

    // Seconds left at the pace so far; none before anything is done.
    static std::optional<qint64> SecondsLeft(qint64 elapsedMs, int done, int total);
    // "1,234" (thousands grouped as the seller reads them).
    static QString Count(qint64 n);
    // "40 秒", "25 分钟", "3 小时"; never "0".
    static QString Duration(qint64 seconds);
    // "约剩 " and the duration.
    static QString TimeLeft(qint64 seconds);
    static QString Text(const QString& label, int done, int total, std::optional<qint64> secondsLeft);

private:
    QString label_;
    int done_ = 0;
    int total_ = 0;
    QElapsedTimer clock_;
};
