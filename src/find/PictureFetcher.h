#pragma once

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QThreadPool>
#include <atomic>
#include <functional>
#include <memory>
#include <string>

// A candidate picture as it came from the marketplace.
struct FetchedPicture {
    QByteArray bytes;    // the whole body; empty when the fetch failed
    std::string problem; // why it failed ("HTTP 404", "图片下载超时", ...); empty when it came
    QImage thumbnail;    // at most thumbnailSide a side; null when the bytes do not decode
    QSize size;          // the picture's own size, as its header gives it
};

struct FetchLimits {
    int atOnce = 4;
    qint64 maxBytes = 10 << 20;
    int timeoutMs = 30000; // the whole exchange
    int thumbnailSide = 160;
};

// Fetches pictures on worker threads, a few at a time, beside the browser: each request
// carries the referrer and cookies the browser would send with it. Results come back on
// the thread that made the fetcher, through its event loop.
class PictureFetcher {
public:
    explicit PictureFetcher(FetchLimits limits = {});
    // Cancels everything and waits for the workers, which end within moments.
    ~PictureFetcher();
    PictureFetcher(const PictureFetcher&) = delete;
    PictureFetcher& operator=(const PictureFetcher&) = delete;

    // done runs later on this object's thread, unless Cancel came first.
    void Fetch(const std::string& url, const std::string& referer, const std::string& cookie,
               std::function<void(FetchedPicture)> done);
    // Ends fetches under way at once and drops those queued; their done never runs.
    void Cancel();

private:
    FetchLimits limits_;
    std::shared_ptr<std::atomic<bool>> cancelled_;
    // Declared ahead of the pool: results queued to it are dropped once it goes, and the
    // pool, destroyed first, has finished every worker by then.
    QObject receiver_;
    QThreadPool pool_;
};
