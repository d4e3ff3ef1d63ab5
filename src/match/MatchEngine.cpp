#include "match/MatchEngine.h"

#include <QPromise>
#include <QThread>
#include <QtConcurrent/QtConcurrentMap>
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

MatchEngine::~MatchEngine()
{
    stopping_ = true;
    for (QFuture<MatchResult>& match : matches_)
        match.cancel();
    pool_.waitForDone();
}

QFuture<void> MatchEngine::SetOriginals(const QList<PictureInput>& originals)
{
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
    QList<std::pair<int, PictureInput>> numbered;
    numbered.reserve(candidates.size());
    for (int i = 0; i < candidates.size(); ++i)
        numbered.append({i, candidates[i]});
    const QFuture<std::shared_ptr<const OriginalSet>> prepared = originals_;
    const MatchSettings settings = settings_;
    const std::shared_ptr<std::atomic<int>> judged = judged_;
    QFuture<MatchResult> match =
        QtConcurrent::mapped(&pool_, numbered, [prepared, settings, judged](const std::pair<int, PictureInput>& item) {
            const auto& [index, input] = item;
            MatchResult result;
            try {
                MatchPicture picture = input.bytes ? DecodeMatchPicture(*input.bytes, settings.candidateSide, settings)
                                                   : ReadMatchPicture(input.name, settings.candidateSide, settings);
                EnlargeSmall(picture, settings.smallCandidateSide);
                // Prepared before any candidate starts: the preparation was queued first.
                const OriginalSet none;
                result = JudgeCandidate(picture, prepared.isValid() ? *prepared.result() : none, settings);
            } catch (const std::exception& e) {
                // A picture OpenCV cannot take (a size it refuses, memory): this candidate's
                // verdict, never the end of the others.
                result.verdict = Verdict::Unreadable;
                result.note = QStringLiteral("无法分析：%1").arg(QString::fromUtf8(e.what()).left(120));
            }
            result.candidate = index;
            result.candidateName = input.name;
            ++*judged;
            return result;
        });
    matches_.append(match);
    return match;
}
