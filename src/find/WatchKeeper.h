#pragma once

#include <QObject>
#include <QElapsedTimer>
#include <QTimer>
#include <optional>
#include <vector>

#include "cases/Watch.h"
#include "find/WatchRunner.h"

class Clock;
class WatchList;

// Runs the watches when they fall due, one at a time and never beside a search by hand.
// A run that meets a log-in page pauses them all until the log-in is seen; a watch that
// fails three times in a row is marked with its reason. The due times live in the case
// book, so a restart goes on where the last run left them.
class WatchKeeper : public QObject {
    Q_OBJECT
public:
    WatchKeeper(WatchList& list, const Clock& clock, WatchRunner& runner, QObject* parent = nullptr);
    ~WatchKeeper() override;

    // Looks for due watches every `pollMs` (a slept machine is noticed at the next look).
    void Start(int pollMs = 20000);
    // Runs the first due watch if nothing runs; the others follow, one after the other.
    void Tick();
    // Every watch not paused is due now.
    void RunAllNow();

    // The seller's pause of every watch, kept in the book.
    void SetPaused(bool paused);
    bool Paused() const;
    // A run met a log-in page; the watches wait for LoginSeen.
    bool WaitingForLogin() const { return waitingForLogin_; }
    // The log-in may be there now (the marketplace set a lasting cookie). The watches go
    // on, but not sooner than `settleMs` after the pause began: the log-in page's own
    // cookies must not start the next run at once.
    void LoginSeen();
    void SetLoginSettle(int settleMs) { loginSettleMs_ = settleMs; }

    bool Running() const { return running_.has_value(); }
    std::optional<qint64> RunningWatch() const { return running_; }
    // Ends the run under way; it runs again at its next look.
    void StopRun();

    // A new or edited watch: its next time counts from now.
    qint64 Add(Watch watch);
    bool Edit(Watch watch);
    bool Remove(qint64 id);
    std::vector<Watch> Watches() const;

signals:
    void runStarted(const Watch& watch);
    void runEnded(const Watch& watch, const WatchOutcome& outcome);
    void loginNeeded();
    // The list, a pause or a run's state changed.
    void changed();

private:
    void Finished(qint64 id, const WatchOutcome& outcome);

    WatchList& list_;
    const Clock& clock_;
    WatchRunner& runner_;
    QTimer poll_;
    std::optional<qint64> running_;
    bool waitingForLogin_ = false;
    int loginSettleMs_ = 60000;
    QElapsedTimer waitingSince_;
    QTimer resume_;
    // Each run's answer carries the generation it was started in: one from a run ended
    // by StopRun is dropped.
    quint64 generation_ = 0;
};
