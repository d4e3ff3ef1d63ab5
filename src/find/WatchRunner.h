#pragma once

#include <QString>
#include <functional>

#include "cases/Watch.h"

// How one watch run ended.
struct WatchOutcome {
    enum class Kind {
        Done,       // it ran through
        NeedsLogin, // the marketplace asked for a log-in
        Failed,     // it could not run or broke off (reason)
        Stopped,    // ended from outside (the window closed, the program quits): not held against it
    };
    Kind kind = Kind::Done;
    QString reason;
    int newCopies = 0;   // likely copies the book did not know: new 待投诉 cases
    int seenAgain = 0;   // copies found before, seen again
    int rechecked = 0;   // filed items re-checked
    int dueRefiling = 0; // cases marked 待再次投诉
};

// What runs a watch: the finder, at the marketplace's pace, beside a complaint run.
class WatchRunner {
public:
    using Finished = std::function<void(const WatchOutcome& outcome)>;

    virtual ~WatchRunner() = default;
    // A search or re-check by hand is under way: a due watch waits for it.
    virtual bool Busy() const = 0;
    // Starts the watch's run and returns; `finished` follows exactly once, unless Stop
    // is called first.
    virtual void Run(const Watch& watch, Finished finished) = 0;
    // Ends the run under way; its `finished` is not called.
    virtual void Stop() = 0;
};
