#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

class BrowserPage;

// The pace of the finder's browsers: page loads at least a gap apart, as a person
// browses, counted from when each page's request leaves. Every load of a watched page
// counts, whoever started it (a search, the seller, the page itself after a click), and a
// search's loads wait their turn here without holding anything up: the turn comes from a
// timer. A turn given holds the next one until a load has left (a page still loading is
// stopped first, which takes a moment), so that two browsers' requests never leave
// closer than the gap because one of them left late. A link clicked in a watched page
// (a pager, by the seller or a page's script) that comes too soon waits for a turn of its
// own and then loads, with the page it was clicked on as its referrer.
class BrowsePace {
public:
    explicit BrowsePace(int gapMs = 1000);
    ~BrowsePace();
    BrowsePace(const BrowsePace&) = delete;
    BrowsePace& operator=(const BrowsePace&) = delete;

    // Counts this page's loads from now on (one already under way included).
    void Watch(BrowserPage* page);
    // A load's request leaves now.
    void NoteLoad();
    // Runs `go` when a load may start: at once when the gap since the last load has
    // passed, else as soon as it has; turns are given in the order asked, each counted as
    // a load from the moment it is given and again when its request leaves. Dropped when
    // `context` goes first or withdraws.
    void WhenMayLoad(QObject* context, std::function<void()> go);
    void Withdraw(QObject* context);
    // While held (a click whose page is still on its way), no turn is given.
    void Hold(QObject* holder);
    void Release(QObject* holder);

    int GapMs() const { return gapMs_; }
    // A turn whose load has not left by then (it led to none) no longer holds the next.
    static constexpr int LeaveLimitMs = 15000;

private:
    class RequestWatch;
    struct Turn {
        QPointer<QObject> context;
        std::function<void()> go;
    };
    void ServeNext();
    // Whether a page may follow a link clicked now; if not, it is loaded in its turn.
    bool MayFollow(BrowserPage* page, const QUrl& url, int type, bool isMainFrame);
    qint64 WaitMs() const { return gapMs_ + gapMs_ / 10; }

    const int gapMs_;
    QElapsedTimer lastLoad_;
    std::deque<Turn> turns_;
    QPointer<QObject> holder_;
    // The turn given last, until a load leaves after it.
    QPointer<QObject> leaving_;
    QElapsedTimer leavingSince_;
    QTimer timer_;
    // Connections to the watched pages go with this.
    QObject watching_;
    // The context of the turns of links clicked too soon.
    QObject clicks_;
    std::unique_ptr<RequestWatch> requests_;
    std::vector<QPointer<BrowserPage>> pages_;
};
