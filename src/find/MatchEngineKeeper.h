#pragma once

#include <QList>
#include <QString>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "match/MatchEngine.h"

// The one matching engine the finder's searches and re-checks use, kept while one of them
// needs it and a short while after, so that a second search over the same originals
// reuses their preparation; then released, its memory given back. An engine takes about
// a gigabyte at 5,000 originals: nothing keeps one longer than that.
class MatchEngineKeeper {
public:
    // Told once per preparation, on the thread that made the keeper, the originals that
    // could not be prepared (none: an empty list).
    using Prepared = std::function<void(const QList<OriginalProblem>& problems)>;

    explicit MatchEngineKeeper(std::chrono::milliseconds linger = std::chrono::seconds(60));
    ~MatchEngineKeeper();
    MatchEngineKeeper(const MatchEngineKeeper&) = delete;
    MatchEngineKeeper& operator=(const MatchEngineKeeper&) = delete;

    void SetPrepared(Prepared prepared) { prepared_ = std::move(prepared); }
    // Told how far the preparation Take started has come (done of total), and once more
    // at its end; a kept engine is reported done at once.
    using Preparing = std::function<void(int done, int total)>;
    void SetPreparing(Preparing preparing) { preparing_ = std::move(preparing); }

    // An engine over these originals: the kept one when it was made for the same
    // originals (in the same order) and cache folder, else a new one that starts
    // preparing them (the kept one released). The keeper holds it until Done.
    std::shared_ptr<MatchEngine> Take(const std::vector<QString>& originals, const QString& cacheFolder);
    // The work that took the engine has ended: it is kept for the linger time, then released.
    void Done();
    // Released now (the finder window closed): the engine goes once no work holds it.
    void Release();
    bool Holding() const { return engine_ != nullptr; }

    // Lets go of an engine on a worker thread: an engine that is still preparing finishes
    // the original it is on first, and the interface thread must not wait for that.
    static void LetGo(std::shared_ptr<MatchEngine> engine);

private:
    const std::chrono::milliseconds linger_;
    std::shared_ptr<MatchEngine> engine_;
    std::vector<QString> originals_;
    QString cacheFolder_;
    Prepared prepared_;
    Preparing preparing_;
    QTimer timer_;
    // The preparation being watched; a newer engine makes older reports stale.
    int generation_ = 0;
    std::unique_ptr<QObject> watchers_;
};

// The status line for originals that could not be prepared ("" when all were), and the
// log's line for each of them.
std::string UnpreparedStatus(const QList<OriginalProblem>& problems);
std::vector<std::string> UnpreparedLogLines(const QList<OriginalProblem>& problems);
