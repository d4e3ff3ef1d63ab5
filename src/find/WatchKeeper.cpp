/*
 * Schedules watch runs over a WatchList, handing at most one at a time to a WatchRunner and
 * writing each outcome back into the list. Tick is driven by the poll timer and by zero-delay
 * single shots after every change. It picks the due watch with the earliest next time and starts
 * it. Finished then sets the watch's times, failure count and reason. running_ and generation_ tie
 * each answer to its run, so answers from stopped runs are dropped. A log-in request sets
 * waitingForLogin_, which blocks Tick until the timer armed by LoginSeen fires.
 */
#include "find/WatchKeeper.h"

#include <QPointer>
#include <algorithm>

#include "base/ActivityLog.h"
#include "base/Clock.h"
#include "base/TextCodec.h"
#include "cases/WatchList.h"
#include "find/WatchSchedule.h"

namespace {

void Log(const QString& line)
{
    AppendLog(FromQt(line));
}

QString Counts(const Watch& watch, const WatchOutcome& outcome)
{
    if (watch.kind == WatchKind::Recheck)
        return QStringLiteral("复查 %1 个，待再次投诉 %2 个").arg(outcome.rechecked).arg(outcome.dueRefiling);
    return QStringLiteral("新的疑似盗图 %1 个，再次看到 %2 个").arg(outcome.newCopies).arg(outcome.seenAgain);
}

} // namespace

WatchKeeper::WatchKeeper(WatchList& list, const Clock& clock, WatchRunner& runner, QObject* parent)
    : QObject(parent), list_(list), clock_(clock), runner_(runner)
{
    connect(&poll_, &QTimer::timeout, this, &WatchKeeper::Tick);
    resume_.setSingleShot(true);
    // RunAllNow may already have ended the wait, in which case the timer's firing does nothing.
    connect(&resume_, &QTimer::timeout, this, [this] {
        if (!waitingForLogin_)
            return;
        waitingForLogin_ = false;
        Log(QStringLiteral("已登录，监控继续"));
        emit changed();
        Tick();
    });
}

WatchKeeper::~WatchKeeper()
{
    // Stopping the runner keeps it from calling back into a destroyed keeper.
    if (running_)
        runner_.Stop();
}

void WatchKeeper::Start(int pollMs)
{
    poll_.start(pollMs);
    // The first look comes once the event loop runs rather than a full poll interval later.
    QTimer::singleShot(0, this, &WatchKeeper::Tick);
}

void WatchKeeper::Tick()
{
    // Nothing starts beside a run, during a log-in wait, while every watch is paused, or while a
    // search by hand is busy.
    if (running_ || waitingForLogin_ || Paused() || runner_.Busy())
        return;
    const QDateTime now = clock_.Now();
    std::optional<Watch> due;
    // On equal next times the first in list order stays, since only a strictly earlier time
    // replaces it.
    for (const Watch& watch : list_.All())
        if (WatchSchedule::IsDue(watch, now) && (!due || watch.nextRun < due->nextRun))
            due = watch;
    if (!due)
        return;
    running_ = due->id;
    // StopRun also increments the generation, so a stopped run's answer no longer matches.
    const quint64 generation = ++generation_;
    Log(QStringLiteral("监控开始：") + WatchTitle(*due));
    emit runStarted(*due);
    emit changed();
    QPointer<WatchKeeper> self(this);
    const qint64 id = due->id;
    // The answer is checked here and again after the queued hop, so Finished always runs from the
    // event loop, and a StopRun between the two drops it.
    runner_.Run(*due, [self, generation, id](const WatchOutcome& outcome) {
        // The answer may come from inside Run; the keeper may be gone by then.
        if (self && self->generation_ == generation && self->running_ == id)
            QMetaObject::invokeMethod(
                self, [self, generation, id, outcome] {
                    if (self && self->generation_ == generation)
                        self->Finished(id, outcome);
                },
                Qt::QueuedConnection);
    });
}

void WatchKeeper::Finished(qint64 id, const WatchOutcome& outcome)
{
    if (running_ != id)
        return;
    running_.reset();
    std::optional<Watch> watch = list_.Find(id);
    if (!watch) { // deleted while it ran
        emit changed();
        QTimer::singleShot(0, this, &WatchKeeper::Tick);
        return;
    }
    const QDateTime now = clock_.Now();
    switch (outcome.kind) {
    case WatchOutcome::Kind::Done:
        watch->lastRun = now;
        // A finished run resets the failure streak and counts its next time from now, for example
        // 11:00 for a 60-minute watch ending at 10:00.
        watch->nextRun = WatchSchedule::NextRun(*watch, now);
        watch->failures = 0;
        watch->lastReason.clear();
        Log(QStringLiteral("监控结束：%1，%2").arg(WatchTitle(*watch), Counts(*watch, outcome)));
        break;
    case WatchOutcome::Kind::NeedsLogin:
        // Not held against the watch: it runs again as soon as the log-in is seen.
        waitingForLogin_ = true;
        // LoginSeen measures the settle time from this mark.
        waitingSince_.start();
        watch->lastReason = QStringLiteral("需要登录");
        Log(QStringLiteral("需要登录才能继续监控"));
        break;
    case WatchOutcome::Kind::Failed:
        watch->lastRun = now;
        watch->nextRun = WatchSchedule::NextRun(*watch, now);
        ++watch->failures;
        watch->lastReason = outcome.reason;
        Log(QStringLiteral("监控没有完成：%1：%2%3")
                .arg(WatchTitle(*watch), outcome.reason,
                     watch->Failing() ? QStringLiteral("（已连续失败 %1 次）").arg(watch->failures) : QString()));
        break;
    // A stopped run's lastRun and nextRun stay as they were, so it is still due at the next look.
    case WatchOutcome::Kind::Stopped:
        break;
    }
    list_.Update(*watch);
    emit runEnded(*watch, outcome);
    if (outcome.kind == WatchOutcome::Kind::NeedsLogin)
        emit loginNeeded();
    emit changed();
    QTimer::singleShot(0, this, &WatchKeeper::Tick);
}

void WatchKeeper::RunAllNow()
{
    const QDateTime now = clock_.Now();
    // Each watch is copied, given a new next time and written back; the running watch and paused
    // ones keep theirs.
    for (Watch watch : list_.All()) {
        if (watch.paused || running_ == watch.id)
            continue;
        watch.nextRun = WatchSchedule::FirstAllowed(watch, now);
        list_.Update(watch);
    }
    // A global pause and a log-in wait are both cleared, so the Tick below can start at once.
    if (Paused())
        SetPaused(false);
    waitingForLogin_ = false;
    resume_.stop();
    emit changed();
    Tick();
}

void WatchKeeper::SetPaused(bool paused)
{
    list_.SetPausedAll(paused);
    if (paused)
        StopRun();
    Log(paused ? QStringLiteral("监控已暂停") : QStringLiteral("监控已继续"));
    emit changed();
    if (!paused)
        QTimer::singleShot(0, this, &WatchKeeper::Tick);
}

bool WatchKeeper::Paused() const
{
    return list_.PausedAll();
}

void WatchKeeper::LoginSeen()
{
    if (!waitingForLogin_ || resume_.isActive())
        return;
    // Example: settle 60000 ms and 20000 ms waited gives a 40000 ms timer; a wait past the settle
    // time, or no start mark, gives 0.
    const qint64 waited = waitingSince_.isValid() ? waitingSince_.elapsed() : loginSettleMs_;
    resume_.start(int(std::max<qint64>(0, loginSettleMs_ - waited)));
}

void WatchKeeper::StopRun()
{
    if (!running_)
        return;
    running_.reset();
    // The generation bump drops any answer of this run already queued.
    ++generation_;
    runner_.Stop();
    emit changed();
}

qint64 WatchKeeper::Add(Watch watch)
{
    watch.nextRun = WatchSchedule::FirstAllowed(watch, clock_.Now());
    watch.failures = 0;
    const qint64 id = list_.Add(watch);
    emit changed();
    // A look is scheduled only for a nonzero id.
    if (id)
        QTimer::singleShot(0, this, &WatchKeeper::Tick);
    return id;
}

bool WatchKeeper::Edit(Watch watch)
{
    const std::optional<Watch> before = list_.Find(watch.id);
    if (!before)
        return false;
    // A watch that ran keeps counting from its last run with the new interval; one that never ran
    // is due at its first allowed moment from now.
    const QDateTime from = before->lastRun.isValid() ? before->lastRun : clock_.Now();
    watch.nextRun = WatchSchedule::NextRun(watch, from);
    if (!before->lastRun.isValid())
        watch.nextRun = WatchSchedule::FirstAllowed(watch, clock_.Now());
    watch.lastRun = before->lastRun;
    watch.failures = before->failures;
    watch.lastReason = before->lastReason;
    const bool ok = list_.Update(watch);
    emit changed();
    QTimer::singleShot(0, this, &WatchKeeper::Tick);
    return ok;
}

bool WatchKeeper::Remove(qint64 id)
{
    // The run is stopped first, so no answer for the removed watch gets applied.
    if (running_ == id)
        StopRun();
    const bool ok = list_.Remove(id);
    emit changed();
    return ok;
}

std::vector<Watch> WatchKeeper::Watches() const
{
    return list_.All();
}
