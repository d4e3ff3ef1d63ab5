/*
 * Fetches each picture on a worker pool of limits.atOnce threads and turns the response into a
 * FetchedPicture: either a problem text, or the body with its header size and a thumbnail. The
 * result reaches `done` through a queued call on receiver_'s thread. One shared cancelled flag is
 * checked before sending, handed to the request, checked after the work and checked again just
 * before `done`. The destructor cancels and then waits for the pool.
 */
#include "find/PictureFetcher.h"

#include <QBuffer>
#include <QImageReader>
#include <algorithm>

#include "images/Thumbnail.h"
#include "net/HttpRequest.h"

namespace {

// Checked in this order: a status of 400 or above wins even over a timeout, then a timeout, then
// an unfinished reply with its error, then an empty body. For example, a complete reply with
// status 404 gives "HTTP 404", and an empty result means the body is usable.
std::string ProblemOf(const HttpResponse& response)
{
    const HttpReply& reply = response.reply;
    if (reply.status >= 400)
        return "HTTP " + std::to_string(reply.status);
    if (reply.timedOut)
        return "图片下载超时";
    if (!reply.complete)
        return "图片下载失败：" + reply.error;
    if (response.body.isEmpty())
        return "图片是空的";
    return {};
}

// Decoded straight to the small size within the program's decode budget, so neither a
// large photo nor a header that lies costs more than a thumbnail.
QImage Thumbnail(const QByteArray& bytes, int side, QSize* pictureSize)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    // Only the header is read for the size, and pictureSize is set even when it is empty, so a
    // body that does not decode still reports what its header gave.
    const QSize size = QImageReader(&buffer).size();
    *pictureSize = size;
    if (size.isEmpty())
        return {};
    // For example, with side 160 an 800×600 picture targets 160×120, while a 100×50 one keeps its
    // own size and is never scaled up. expandedTo keeps a 4000×1 picture, which scales to 160×0,
    // at one pixel high.
    const QSize target = size.width() <= side && size.height() <= side ? size : size.scaled(side, side, Qt::KeepAspectRatio);
    return LoadPictureHandle(bytes, target.expandedTo({1, 1}));
}

} // namespace

PictureFetcher::PictureFetcher(FetchLimits limits)
    : limits_(limits), cancelled_(std::make_shared<std::atomic<bool>>(false))
{
    // A zero or negative atOnce still gets one worker.
    pool_.setMaxThreadCount(std::max(1, limits_.atOnce));
}

PictureFetcher::~PictureFetcher()
{
    Cancel();
    pool_.waitForDone();
}

void PictureFetcher::Cancel()
{
    cancelled_->store(true);
    // clear drops tasks not yet started; running ones see the flag at their next check.
    pool_.clear();
}

void PictureFetcher::Fetch(const std::string& url, const std::string& referer, const std::string& cookie,
                           std::function<void(FetchedPicture)> done)
{
    if (cancelled_->load())
        return;
    HttpRequest request;
    request.url = url;
    if (!referer.empty())
        request.headers += "Referer: " + referer + "\r\n";
    if (!cookie.empty())
        request.headers += "Cookie: " + cookie + "\r\n";
    request.headers += "Accept: image/avif,image/webp,image/*,*/*;q=0.8\r\n";
    request.options.runEvents = false;
    request.options.maxBodyBytes = limits_.maxBytes;
    request.options.totalTimeoutMs = limits_.timeoutMs;
    // Each lambda holds its own copy of the shared flag, so the flag outlives the fetcher for as
    // long as any task or queued answer still reads it.
    std::shared_ptr<std::atomic<bool>> cancelled = cancelled_;
    request.options.cancelled = [cancelled] { return cancelled->load(); };
    // receiver_ belongs to the thread that made the fetcher, so the queued call runs `done` there.
    QObject* receiver = &receiver_;
    const int side = limits_.thumbnailSide;
    pool_.start([request, cancelled, receiver, side, done = std::move(done)]() mutable {
        if (cancelled->load())
            return;
        HttpResponse response = SendHttpRequest(request);
        FetchedPicture picture;
        picture.problem = ProblemOf(response);
        if (picture.problem.empty()) {
            picture.bytes = std::move(response.body);
            picture.thumbnail = Thumbnail(picture.bytes, side, &picture.size);
        }
        // Checked again after the slow download and decode, so a cancel during them posts nothing.
        if (cancelled->load())
            return;
        QMetaObject::invokeMethod(receiver, [cancelled, done = std::move(done), picture = std::move(picture)]() {
            // This is the last check, on the receiving thread. A Cancel that came after the post
            // but before this turn still stops `done`.
            if (!cancelled->load())
                done(picture);
        }, Qt::QueuedConnection);
    });
}
