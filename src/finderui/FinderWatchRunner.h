#pragma once

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

#include "find/WatchRunner.h"

class FinderWindow;
class WatchFinds;

// Runs watches in the finder window, as the seller's own search and re-check run there:
// the same browsers, pace and log-in. A search's new likely copies get their evidence
// pictures and the mark 新发现; a re-check's copies still up after `refile_days` get the
// mark 待再次投诉. Nothing goes into the link box.
class FinderWatchRunner : public WatchRunner {
public:
    // `existing` gives the finder window if there is one; `open` makes and shows it.
    FinderWatchRunner(std::function<FinderWindow*()> existing, std::function<FinderWindow*()> open);
    ~FinderWatchRunner() override;

    bool Busy() const override;
    void Run(const Watch& watch, Finished finished) override;
    void Stop() override;

private:
    void RunSearch(FinderWindow& window, const Watch& watch);
    void RunRecheck(FinderWindow& window);
    // Ends the run as stopped, or as needing a log-in, when the search or re-check was.
    bool EndedShort(bool stopped, bool logInNeeded);
    void End(const WatchOutcome& outcome);

    std::function<FinderWindow*()> existing_, open_;
    Finished finished_;
    std::unique_ptr<WatchFinds> finds_;
    // A run's answers carry the run they belong to; any from a stopped run are dropped.
    std::shared_ptr<int> run_;
    QObject context_;
};
