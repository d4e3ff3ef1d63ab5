#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <functional>

class QEventLoop;

// The pace of a search through the marketplace's pages: page loads at least a gap apart,
// as a person browses, and waits (between loads, or for pictures being judged) that run
// the thread's events and that a stop ends at once.
class BrowsePace {
public:
    explicit BrowsePace(int gapMs) : gapMs_(gapMs) {}

    // A new search: its first page loads at once.
    void Restart() { lastLoad_.invalidate(); }
    // Waits until the next page may load and counts it as loading from now; false when
    // `stopped` turned true first.
    bool NextLoad(const std::function<bool()>& stopped);
    // A load the page started by itself (after a click).
    void LoadStarted() { lastLoad_.start(); }
    // Waits up to `ms`; Wake ends the wait sooner.
    void Wait(int ms);
    void Wake();

private:
    const int gapMs_;
    QElapsedTimer lastLoad_;
    QPointer<QEventLoop> waiting_;
};
