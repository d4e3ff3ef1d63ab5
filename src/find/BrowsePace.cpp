#include "find/BrowsePace.h"

#include "browser/BrowserPage.h"

BrowsePace::BrowsePace(int gapMs) : gapMs_(gapMs)
{
    timer_.setSingleShot(true);
    QObject::connect(&timer_, &QTimer::timeout, &watching_, [this] { ServeNext(); });
}

void BrowsePace::Watch(BrowserPage* page)
{
    if (!page)
        return;
    if (page->LoadInProgress())
        NoteLoad();
    QObject::connect(page, &QWebEnginePage::loadStarted, &watching_, [this] { NoteLoad(); });
}

void BrowsePace::NoteLoad()
{
    lastLoad_.start();
    // A turn already timed for the old gap waits for the new one.
    if (!turns_.empty())
        ServeNext();
}

void BrowsePace::WhenMayLoad(QObject* context, std::function<void()> go)
{
    turns_.push_back({context, std::move(go)});
    if (turns_.size() == 1)
        ServeNext();
}

void BrowsePace::Withdraw(QObject* context)
{
    std::erase_if(turns_, [context](const Turn& turn) { return turn.context == context; });
}

void BrowsePace::Hold(QObject* holder)
{
    holder_ = holder;
}

void BrowsePace::Release(QObject* holder)
{
    if (holder_ == holder) {
        holder_ = nullptr;
        ServeNext();
    }
}

void BrowsePace::ServeNext()
{
    timer_.stop();
    while (!turns_.empty() && !turns_.front().context)
        turns_.pop_front();
    if (turns_.empty() || holder_)
        return;
    if (lastLoad_.isValid() && lastLoad_.elapsed() < gapMs_) {
        timer_.start(int(gapMs_ - lastLoad_.elapsed()));
        return;
    }
    Turn turn = std::move(turns_.front());
    turns_.pop_front();
    lastLoad_.start();
    // The next turn is timed before this one runs: `go` may ask for another.
    if (!turns_.empty())
        timer_.start(gapMs_);
    turn.go();
}
