#pragma once

#include <QFuture>
#include <QList>
#include <QString>
#include <QThreadPool>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "match/MatchCache.h"
#include "match/MatchResult.h"
#include "match/MatchSettings.h"
#include "match/OriginalSet.h"
#include "match/PictureInput.h"

// An original that could not be prepared, and why.
struct OriginalProblem {
    int original = -1; // index into the originals given
    QString name;
    QString problem;
};

// Finds copies of the seller's pictures. Takes the originals once, prepares their
// features on its own threads (one per core), then matches any number of candidates
// against them, each candidate on a worker thread. Nothing here blocks the thread
// that asks: a window watches the futures (QFutureWatcher) and cancels them. Nor does
// any worker wait: candidates asked for during the preparation wait in a queue, not on
// a thread, and start once it is done.
class MatchEngine {
public:
    // With a cache folder (MatchCacheFolder of the data directory), originals prepared
    // once are read back from it by every later engine instead of being prepared again.
    explicit MatchEngine(MatchSettings settings = {}, QString cacheFolder = {});
    // Cancels what has not started and waits for what has; a preparation under way
    // stops after the original or step it is on.
    ~MatchEngine();
    MatchEngine(const MatchEngine&) = delete;
    MatchEngine& operator=(const MatchEngine&) = delete;

    // Starts preparing the originals; call it once. Match may be called at once (its
    // candidates wait in a queue for the preparation). The future finishes when they are
    // ready; its progress runs from 0 to the number of originals as they are read
    // (QFutureWatcher::progressValueChanged).
    QFuture<void> SetOriginals(const QList<PictureInput>& originals);
    // The prepared originals (each with its problem when it could not be prepared);
    // empty until the preparation has finished.
    std::shared_ptr<const OriginalSet> Originals() const;
    // The originals that could not be prepared, in their order; empty until the
    // preparation has finished. Each is left out; the others are matched.
    QList<OriginalProblem> Problems() const;
    // How the preparation went (originals taken from the cache, the cache's size); zeros
    // until it has finished.
    PreparationReport Report() const;

    // One result per candidate, at the candidate's index (MatchResult::candidate), as each
    // is judged; QFutureWatcher::resultReadyAt reports them. Cancelling the future stops
    // the candidates not yet started. An unreadable candidate is a result too (无法读取).
    // Without SetOriginals the candidates are judged against no originals (无关).
    QFuture<MatchResult> Match(const QList<PictureInput>& candidates);
    // Candidates judged so far by this engine, whatever became of their futures.
    int CandidatesJudged() const { return judged_->load(); }

    const MatchSettings& Settings() const { return settings_; }
    const MatchCache& Cache() const { return cache_; }

private:
    struct Batch;
    // Starts one task per candidate of the batch on the pool.
    void Launch(const std::shared_ptr<Batch>& batch, std::shared_ptr<const OriginalSet> originals);

    const MatchSettings settings_;
    const MatchCache cache_;
    QThreadPool pool_;
    QFuture<std::shared_ptr<const OriginalSet>> originals_;
    // Guards what the preparation's end hands over: the set, and the batches that waited.
    std::mutex mutex_;
    std::shared_ptr<const OriginalSet> prepared_;
    bool preparing_ = false;
    std::vector<std::shared_ptr<Batch>> waiting_;
    // The matches not yet finished (finished ones are dropped at each new Match).
    QList<QFuture<MatchResult>> matches_;
    std::shared_ptr<std::atomic<int>> judged_ = std::make_shared<std::atomic<int>>(0);
    std::atomic<bool> stopping_ = false;
};
