#include "match/MatchEngine.h"

#include <QPromise>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include "match/CopyJudge.h"
#include "match/MatchPicture.h"

MatchEngine::MatchEngine(MatchSettings settings, QString cacheFolder)
    : settings_(settings), cache_(std::move(cacheFolder), settings.cacheLimitBytes)
{
    pool_.setMaxThreadCount(settings_.threads > 0 ? settings_.threads : QThread::idealThreadCount());
}

namespace {

// Thrown from the preparation's progress to leave it early: thousands of originals take
// half a minute, and a closing window must not wait for them.
struct PreparationStopped : std::exception {
    const char* what() const noexcept override { return "stopped"; }
};

} // namespace

// One call of Match: its candidates and the promise their results go to.
struct MatchEngine::Batch {
    QPromise<MatchResult> promise;
    QList<PictureInput> candidates;
    std::atomic<int> left = 0;
};

MatchEngine::~MatchEngine()
{
    stopping_ = true;
    for (QFuture<MatchResult>& match : matches_)
        match.cancel();
    {
        // Batches still waiting for the originals end cancelled, with no result.
        const std::lock_guard lock(mutex_);
        for (const std::shared_ptr<Batch>& batch : waiting_)
            batch->promise.future().cancel();
        waiting_.clear();
    }
    pool_.waitForDone();
}

QFuture<void> MatchEngine::SetOriginals(const QList<PictureInput>& originals)
{
    {
        const std::lock_guard lock(mutex_);
        preparing_ = true;
    }
    originals_ = QtConcurrent::run(&pool_, [this, originals](QPromise<std::shared_ptr<const OriginalSet>>& promise) {
        promise.setProgressRange(0, static_cast<int>(originals.size()));
        std::shared_ptr<const OriginalSet> set;
        try {
            set = std::make_shared<const OriginalSet>(originals, settings_, &pool_, cache_, [this, &promise](int done) {
                if (stopping_)
                    throw PreparationStopped();
                promise.setProgressValue(done);
            });
        } catch (const PreparationStopped&) {
            set = std::make_shared<const OriginalSet>(OriginalSet::Unprepared(originals, QStringLiteral("已停止")));
        } catch (const std::exception& e) {
            // No memory for the index, or another failure no single original caused:
            // every original is then said to be unprepared, and nothing matches.
            set = std::make_shared<const OriginalSet>(OriginalSet::Unprepared(
                originals, QStringLiteral("无法准备原图：%1").arg(QString::fromUtf8(e.what()).left(120))));
        }
        std::vector<std::shared_ptr<Batch>> waited;
        {
            const std::lock_guard lock(mutex_);
            prepared_ = set;
            preparing_ = false;
            waited.swap(waiting_);
        }
        for (const std::shared_ptr<Batch>& batch : waited)
            Launch(batch, set);
        promise.addResult(set);
    });
    return QFuture<void>(originals_);
}

std::shared_ptr<const OriginalSet> MatchEngine::Originals() const
{
    return originals_.isValid() && originals_.isFinished() && originals_.resultCount() > 0 ? originals_.result()
                                                                                              : nullptr;
}

QList<OriginalProblem> MatchEngine::Problems() const
{
    QList<OriginalProblem> problems;
    if (const std::shared_ptr<const OriginalSet> set = Originals()) {
        const std::vector<PreparedOriginal>& all = set->Originals();
        for (std::size_t i = 0; i < all.size(); ++i) {
            if (!all[i].problem.isEmpty())
                problems.append({static_cast<int>(i), all[i].name, all[i].problem});
        }
    }
    return problems;
}

PreparationReport MatchEngine::Report() const
{
    const std::shared_ptr<const OriginalSet> set = Originals();
    return set ? set->Report() : PreparationReport{};
}

QFuture<MatchResult> MatchEngine::Match(const QList<PictureInput>& candidates)
{
    matches_.removeIf([](const QFuture<MatchResult>& match) { return match.isFinished(); });
    auto batch = std::make_shared<Batch>();
    batch->candidates = candidates;
    batch->left = static_cast<int>(candidates.size());
    batch->promise.start();
    QFuture<MatchResult> future = batch->promise.future();
    matches_.append(future);
    std::shared_ptr<const OriginalSet> set;
    {
        const std::lock_guard lock(mutex_);
        if (preparing_) {
            waiting_.push_back(batch);
            return future;
        }
        set = prepared_ ? prepared_ : std::make_shared<const OriginalSet>();
    }
    Launch(batch, std::move(set));
    return future;
}

void MatchEngine::Launch(const std::shared_ptr<Batch>& batch, std::shared_ptr<const OriginalSet> originals)
{
    if (batch->candidates.isEmpty()) {
        batch->promise.finish();
        return;
    }
    const MatchSettings settings = settings_;
    const std::shared_ptr<std::atomic<int>> judged = judged_;
    for (int index = 0; index < batch->candidates.size(); ++index) {
        pool_.start([batch, index, originals, settings, judged] {
            // A cancelled batch leaves the candidates not yet started unjudged.
            if (!batch->promise.isCanceled()) {
                // Read only (at): a non-const look would detach the list shared with the caller
                // while other workers read it.
                const PictureInput& input = batch->candidates.at(index);
                MatchResult result;
                try {
                    MatchPicture picture = input.bytes ? DecodeMatchPicture(*input.bytes, settings.candidateSide, settings)
                                                       : ReadMatchPicture(input.name, settings.candidateSide, settings);
                    EnlargeSmall(picture, settings.smallCandidateSide);
                    result = JudgeCandidate(picture, *originals, settings);
                } catch (const std::exception& e) {
                    // A picture OpenCV cannot take (a size it refuses, memory): this candidate's
                    // verdict, never the end of the others.
                    result.verdict = Verdict::Unreadable;
                    result.note = QStringLiteral("无法分析：%1").arg(QString::fromUtf8(e.what()).left(120));
                }
                result.candidate = index;
                result.candidateName = input.name;
                ++*judged;
                batch->promise.addResult(std::move(result), index);
            }
            if (--batch->left == 0)
                batch->promise.finish();
        });
    }
}
