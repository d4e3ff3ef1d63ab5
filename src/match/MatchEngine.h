#pragma once

#include <QFuture>
#include <QList>
#include <QThreadPool>
#include <memory>

#include "match/MatchResult.h"
#include "match/MatchSettings.h"
#include "match/OriginalSet.h"
#include "match/PictureInput.h"

// Finds copies of the seller's pictures. Takes the originals once, prepares their
// features on its own threads (one per core), then matches any number of candidates
// against them, each candidate on a worker thread. Nothing here blocks the thread
// that asks: a window watches the futures (QFutureWatcher) and cancels them.
class MatchEngine {
public:
    explicit MatchEngine(MatchSettings settings = {});
    // Cancels what has not started and waits for what has.
    ~MatchEngine();
    MatchEngine(const MatchEngine&) = delete;
    MatchEngine& operator=(const MatchEngine&) = delete;

    // Starts preparing the originals; Match may be called at once (its work waits for
    // the preparation). The future finishes when they are ready.
    QFuture<void> SetOriginals(const QList<PictureInput>& originals);
    // The prepared originals (each with its problem when unreadable); empty until the
    // preparation has finished.
    std::shared_ptr<const OriginalSet> Originals() const;

    // One result per candidate, at the candidate's index (MatchResult::candidate), as each
    // is judged; QFutureWatcher::resultReadyAt reports them. Cancelling the future stops
    // the candidates not yet started. An unreadable candidate is a result too (无法读取).
    QFuture<MatchResult> Match(const QList<PictureInput>& candidates);

    const MatchSettings& Settings() const { return settings_; }

private:
    const MatchSettings settings_;
    QThreadPool pool_;
    QFuture<std::shared_ptr<const OriginalSet>> originals_;
    QList<QFuture<MatchResult>> matches_;
};
