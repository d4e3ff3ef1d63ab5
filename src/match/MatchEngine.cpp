#include "match/MatchEngine.h"

#include <QThread>
#include <QtConcurrent/QtConcurrentMap>
#include <QtConcurrent/QtConcurrentRun>

#include "match/CopyJudge.h"
#include "match/MatchPicture.h"

MatchEngine::MatchEngine(MatchSettings settings) : settings_(settings)
{
    pool_.setMaxThreadCount(settings_.threads > 0 ? settings_.threads : QThread::idealThreadCount());
}

MatchEngine::~MatchEngine()
{
    for (QFuture<MatchResult>& match : matches_)
        match.cancel();
    pool_.waitForDone();
}

QFuture<void> MatchEngine::SetOriginals(const QList<PictureInput>& originals)
{
    originals_ = QtConcurrent::run(&pool_, [this, originals] {
        return std::shared_ptr<const OriginalSet>(std::make_shared<OriginalSet>(originals, settings_, &pool_));
    });
    return QFuture<void>(originals_);
}

std::shared_ptr<const OriginalSet> MatchEngine::Originals() const
{
    return originals_.isValid() && originals_.isFinished() && originals_.resultCount() > 0 ? originals_.result()
                                                                                              : nullptr;
}

QFuture<MatchResult> MatchEngine::Match(const QList<PictureInput>& candidates)
{
    QList<std::pair<int, PictureInput>> numbered;
    numbered.reserve(candidates.size());
    for (int i = 0; i < candidates.size(); ++i)
        numbered.append({i, candidates[i]});
    const QFuture<std::shared_ptr<const OriginalSet>> prepared = originals_;
    const MatchSettings settings = settings_;
    QFuture<MatchResult> match =
        QtConcurrent::mapped(&pool_, numbered, [prepared, settings](const std::pair<int, PictureInput>& item) {
            const auto& [index, input] = item;
            MatchResult result;
            try {
                const MatchPicture picture = input.bytes ? DecodeMatchPicture(*input.bytes, settings.candidateSide, settings)
                                                         : ReadMatchPicture(input.name, settings.candidateSide, settings);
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
            return result;
        });
    matches_.append(match);
    return match;
}
