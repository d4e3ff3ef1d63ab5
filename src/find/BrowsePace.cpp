#include "find/BrowsePace.h"

#include <QWebEngineHttpRequest>
#include <QWebEngineUrlRequestInterceptor>

#include "browser/BrowserPage.h"

// Sees each main-document request of the watched pages as it leaves, on the interface
// thread (where the engine asks interceptors).
class BrowsePace::RequestWatch : public QWebEngineUrlRequestInterceptor {
public:
    explicit RequestWatch(std::function<void()> left) : left_(std::move(left)) {}
    void interceptRequest(QWebEngineUrlRequestInfo& info) override
    {
        if (info.resourceType() == QWebEngineUrlRequestInfo::ResourceTypeMainFrame)
            left_();
    }

private:
    std::function<void()> left_;
};

BrowsePace::BrowsePace(int gapMs) : gapMs_(gapMs)
{
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, &watching_, [this] { ServeNext(); });
    requests_ = std::make_unique<RequestWatch>([this, alive = QPointer<QObject>(&watching_)] {
        // Queued when the engine asks from another thread; dropped once the pace has gone.
        QMetaObject::invokeMethod(&watching_, [this, alive] {
            if (alive)
                NoteLoad();
        });
    });
}

BrowsePace::~BrowsePace()
{
    // A page that outlives the pace must not ask its watch or its gate any more.
    for (const QPointer<BrowserPage>& page : pages_)
        if (page) {
            page->setUrlRequestInterceptor(nullptr);
            page->SetNavigationGate({});
        }
}

void BrowsePace::Watch(BrowserPage* page)
{
    if (!page)
        return;
    if (page->LoadInProgress())
        NoteLoad();
    QObject::connect(page, &QWebEnginePage::loadStarted, &watching_, [this] { NoteLoad(); });
    page->setUrlRequestInterceptor(requests_.get());
    page->SetNavigationGate([this, page](const QUrl& url, QWebEnginePage::NavigationType type, bool isMainFrame) {
        return MayFollow(page, url, type, isMainFrame);
    });
    pages_.emplace_back(page);
}

bool BrowsePace::MayFollow(BrowserPage* page, const QUrl& url, int type, bool isMainFrame)
{
    // Loads the pace gave a turn (asked by address), a click whose page a holder awaits,
    // and what cannot be asked for again as it was (a form's post, back, reload, a
    // redirect that is part of a load under way) go; their requests are counted as they leave.
    if (!isMainFrame || type != QWebEnginePage::NavigationTypeLinkClicked || holder_)
        return true;
    if (turns_.empty() && !leaving_ && (!lastLoad_.isValid() || lastLoad_.elapsed() >= WaitMs())) {
        NoteLoad(); // no turn goes before this one's request has left
        return true;
    }
    const QUrl from = page->url();
    WhenMayLoad(&clicks_, [page = QPointer<BrowserPage>(page), url, from] {
        if (!page)
            return;
        QWebEngineHttpRequest request(url);
        if (from.isValid())
            request.setHeader(QByteArrayLiteral("Referer"), from.toEncoded());
        page->NoteLoadRequested();
        page->load(request);
    });
    return false;
}

void BrowsePace::NoteLoad()
{

    lastLoad_.start();
    leaving_ = nullptr;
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
    if (leaving_ == context) {
        leaving_ = nullptr;
        ServeNext();
    }
}

void BrowsePace::Hold(QObject* holder)
{
    holder_ = holder;
}

void BrowsePace::Release(QObject* holder)
{
    if (holder_ == holder) {
        holder_ = nullptr;
        if (leaving_ == holder)
            leaving_ = nullptr;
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
    if (leaving_ && leavingSince_.elapsed() < LeaveLimitMs) {
        timer_.start(int(LeaveLimitMs - leavingSince_.elapsed()));
        return;
    }
    leaving_ = nullptr;
    // A request takes its own while to reach the marketplace, a little more for one than
    // for the next: a tenth of the gap more keeps them the gap apart there too.
    if (lastLoad_.isValid() && lastLoad_.elapsed() < WaitMs()) {
        timer_.start(int(WaitMs() - lastLoad_.elapsed()));
        return;
    }
    Turn turn = std::move(turns_.front());
    turns_.pop_front();
    lastLoad_.start();
    leaving_ = turn.context;
    leavingSince_.start();
    turn.go();
}
