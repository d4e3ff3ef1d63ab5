/*
 * Judges a picture in two asynchronous legs. First the fetcher downloads it with the page as
 * Referer and the cookie header for its URL. Then the engine matches the bytes, and a
 * QFutureWatcher parented to receiver_ reports the result. pending_ counts pictures between Judge
 * and Answer. A shared generation number, bumped by Cancel and freed with the judge, tells a late
 * watcher callback whether `this` may still be touched. BetterPicture orders judged pictures so
 * that one can stand for an item.
 */
#include "find/PictureJudge.h"

#include <QFutureWatcher>
#include <QTimer>
#include <algorithm>

#include "base/TextCodec.h"
#include "browser/BrowserCookies.h"
#include "find/FoundItem.h"
#include "match/MatchEngine.h"

namespace {

qint64 Area(QSize size)
{
    // An invalid size counts as zero area, so a picture without a known size loses the last tie.
    return size.isValid() ? qint64(size.width()) * size.height() : 0;
}

} // namespace

// Compared key by key. An exact tie returns false, so the picture already held stays best.
bool BetterPicture(const JudgedPicture& candidate, const JudgedPicture& best)
{
    if (VerdictRank(candidate.match.verdict) != VerdictRank(best.match.verdict))
        return VerdictRank(candidate.match.verdict) > VerdictRank(best.match.verdict);
    if (candidate.match.similarity != best.match.similarity)
        return candidate.match.similarity > best.match.similarity;
    return Area(candidate.size) > Area(best.size);
}

PictureJudge::PictureJudge(MatchEngine& engine, FetchLimits limits, BrowserCookies* cookies)
    : engine_(engine), limits_(limits), cookies_(cookies)
{
}

PictureJudge::~PictureJudge()
{
    if (fetcher_)
        fetcher_->Cancel();
    for (QFuture<MatchResult>& match : matches_)
        match.cancel();
}

void PictureJudge::Cancel()
{
    // The fetcher may be the one whose answer led here: it goes once that answer is done.
    if (fetcher_) {
        fetcher_->Cancel();
        // release empties fetcher_ at once, so the next Judge builds a new fetcher whose cancelled
        // flag is clear. The old one is deleted on a later turn of the event loop.
        QTimer::singleShot(0, [gone = fetcher_.release()] { delete gone; });
    }
    for (QFuture<MatchResult>& match : matches_)
        match.cancel();
    // The cancelled futures are forgotten along with their watchers' answers.
    matches_.clear();
    // A watcher may be the one whose signal led here: its parent goes later.
    if (receiver_)
        receiver_.release()->deleteLater();
    // No dropped picture will reach Answer, so the count starts again from zero.
    pending_ = 0;
    // Watcher callbacks still to come captured the old number, so they find a mismatch and return.
    ++*generation_;
}

void PictureJudge::Judge(const std::string& url, const std::string& referer,
                         std::function<void(const JudgedPicture&)> done)
{
    if (!fetcher_)
        fetcher_ = std::make_unique<PictureFetcher>(limits_);
    if (!receiver_)
        receiver_ = std::make_unique<QObject>();
    // Counted before the fetch. The failure path and the match path both end in Answer, which
    // subtracts it again.
    ++pending_;
    // cookies_ is a QPointer, so once the cookies object has gone this sends no cookie header.
    const std::string cookie = cookies_ ? cookies_->HeaderFor(url) : std::string();
    fetcher_->Fetch(url, referer, cookie, [this, url, done = std::move(done)](const FetchedPicture& picture) {
        if (!picture.problem.empty()) {
            JudgedPicture unreadable;
            unreadable.url = url;
            unreadable.match.verdict = Verdict::Unreadable;
            unreadable.match.note = ToQt(picture.problem);
            Answer(std::move(unreadable), done);
            return;
        }
        Match(url, picture, done);
    });
}

void PictureJudge::Match(const std::string& url, const FetchedPicture& picture,
                         std::function<void(const JudgedPicture&)> done)
{
    // Finished futures are pruned on each new match, so matches_ holds only those a cancel may
    // still need to stop.
    std::erase_if(matches_, [](const QFuture<MatchResult>& match) { return match.isFinished(); });
    const QFuture<MatchResult> match = engine_.Match({PictureInput{ToQt(url), picture.bytes}});
    matches_.push_back(match);
    auto* watcher = new QFutureWatcher<MatchResult>(receiver_.get());
    QObject::connect(watcher, &QFutureWatcherBase::finished, receiver_.get(),
                     [this, watcher, url, picture, alive = std::weak_ptr<int>(generation_), generation = *generation_,
                      done = std::move(done)] {
                         const QFuture<MatchResult> finished = watcher->future();
                         // The watcher is deleted later, because this code is running inside its
                         // own signal.
                         watcher->deleteLater();
                         // `this` only once the generation says the judge is still there.
                         const std::shared_ptr<int> now = alive.lock();
                         if (!now || *now != generation)
                             return;
                         JudgedPicture judged;
                         judged.url = url;
                         // A future that finishes with no result is still answered, as unreadable,
                         // so pending_ still goes down.
                         if (finished.resultCount() > 0) {
                             judged.match = finished.resultAt(0);
                         } else {
                             judged.match.verdict = Verdict::Unreadable;
                             judged.match.note = QStringLiteral("没有比对结果");
                         }
                         judged.match.candidateName = ToQt(url);
                         // Thumbnail and size are kept only for read pictures. The full bytes are
                         // kept only for Copy and Suspect, so unrelated pictures do not hold their
                         // whole body.
                         if (judged.match.verdict != Verdict::Unreadable) {
                             judged.thumbnail = picture.thumbnail;
                             judged.size = picture.size;
                         }
                         if (judged.match.verdict == Verdict::Copy || judged.match.verdict == Verdict::Suspect)
                             judged.bytes = picture.bytes;
                         Answer(std::move(judged), done);
                     });
    watcher->setFuture(match);
}

void PictureJudge::Answer(JudgedPicture picture, const std::function<void(const JudgedPicture&)>& done)
{
    // pending_ drops before `done` runs, so Pending() called inside `done` already leaves this
    // picture out.
    picture.judgedAt = QDateTime::currentDateTime();
    --pending_;
    done(picture);
}
