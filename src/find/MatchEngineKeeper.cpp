/*
 * MatchEngineKeeper keeps one MatchEngine alive across runs that use the same originals and cache
 * folder. Take either returns that engine or builds a new one, watching its preparation to report
 * progress through preparing_ and problems through prepared_. Done starts a single-shot linger
 * timer whose timeout calls Release. Every engine given up is destroyed on the global thread pool.
 * generation_ rises on each new engine and on each release, so callbacks from an earlier
 * preparation stay silent.
 */
#include "find/MatchEngineKeeper.h"

#include <QFutureWatcher>
#include <QFileInfo>
#include <QThreadPool>

#include "base/TextCodec.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

MatchEngineKeeper::MatchEngineKeeper(std::chrono::milliseconds linger) : linger_(linger)
{
    timer_.setSingleShot(true);
    // The timer is single-shot, so an engine left alone for linger_ is released once.
    QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] { Release(); });
}

MatchEngineKeeper::~MatchEngineKeeper()
{
    // Dropping the watcher parent first removes the preparation handlers before the engine is let
    // go.
    watchers_.reset();
    LetGo(std::move(engine_));
}

std::shared_ptr<MatchEngine> MatchEngineKeeper::Take(const std::vector<QString>& originals, const QString& cacheFolder)
{
    // The linger countdown is stopped so the engine is not released while in use.
    timer_.stop();
    if (engine_ && originals == originals_ && cacheFolder == cacheFolder_) {
        // A reused engine is already prepared, so progress is reported as complete at once.
        if (preparing_)
            preparing_(int(originals.size()), int(originals.size()));
        return engine_;
    }
    Release();
    engine_ = std::make_shared<MatchEngine>(MatchSettings{}, cacheFolder);
    originals_ = originals;
    cacheFolder_ = cacheFolder;
    QList<PictureInput> inputs;
    inputs.reserve(qsizetype(originals.size()));
    for (const QString& original : originals)
        inputs.append(PictureInput{original, std::nullopt});
    const QFuture<void> preparation = engine_->SetOriginals(inputs);
    if (!watchers_)
        watchers_ = std::make_unique<QObject>();
    auto* watcher = new QFutureWatcher<void>(watchers_.get());
    // A weak reference keeps the finished handler from holding a released engine alive.
    const std::weak_ptr<MatchEngine> engine = engine_;
    const int total = int(inputs.size());
    // Release also raises generation_, so the handlers of an engine that was replaced or released
    // see a different number and do nothing.
    const int generation = ++generation_;
    QObject::connect(watcher, &QFutureWatcherBase::progressValueChanged, watchers_.get(),
                     [this, total, generation](int done) {
                         if (generation == generation_ && preparing_)
                             preparing_(done, total);
                     });
    QObject::connect(watcher, &QFutureWatcherBase::finished, watchers_.get(),
                     [this, watcher, engine, generation, total] {
                         watcher->deleteLater();
                         if (generation == generation_ && preparing_)
                             preparing_(total, total);
                         const std::shared_ptr<MatchEngine> prepared = engine.lock();
                         // prepared_ hears of problems only from the current engine, and only
                         // while that engine still exists.
                         if (generation != generation_ || !prepared || !prepared_)
                             return;
                         prepared_(prepared->Problems());
                     });
    watcher->setFuture(preparation);
    return engine_;
}

void MatchEngineKeeper::Done()
{
    // Without an engine there is nothing to linger, so the timer is not started.
    if (engine_)
        timer_.start(linger_);
}

void MatchEngineKeeper::Release()
{
    timer_.stop();
    ++generation_;
    originals_.clear();
    cacheFolder_.clear();
    LetGo(std::move(engine_));
    engine_.reset();
}

void MatchEngineKeeper::LetGo(std::shared_ptr<MatchEngine> engine)
{
    if (!engine)
        return;
    // The engine is destroyed on a pool thread, so freeing it does not hold up the caller. It is
    // freed there if no other owner, such as a caller of Take, still holds it.
    QThreadPool::globalInstance()->start([engine = std::move(engine)]() mutable {
        engine.reset();
#if defined(__GLIBC__)
        // The engine's pictures were freed in many threads' arenas: give them back.
        malloc_trim(0);
#endif
    });
}

std::string UnpreparedStatus(const QList<OriginalProblem>& problems)
{
    // With no problems there is no status line.
    if (problems.isEmpty())
        return {};
    // A few names say which; the log names every one.
    constexpr int Named = 3;
    QStringList names;
    // At most three file names are given, without folders. For example, with five problems three
    // are named, followed by the note pointing to the log, while the log lines name all five in
    // full.
    for (int i = 0; i < problems.size() && i < Named; ++i)
        names.append(QStringLiteral("%1（%2）").arg(QFileInfo(problems[i].name).fileName(), problems[i].problem));
    QString line = QStringLiteral("有%1张原图无法使用，已略过：%2").arg(problems.size()).arg(names.join(QStringLiteral("、")));
    if (problems.size() > Named)
        line += QStringLiteral(" 等（见日志）");
    return FromQt(line);
}

std::vector<std::string> UnpreparedLogLines(const QList<OriginalProblem>& problems)
{
    std::vector<std::string> lines;
    for (const OriginalProblem& problem : problems)
        lines.push_back(FromQt(QStringLiteral("  原图无法使用，已略过：%1（%2）").arg(problem.name, problem.problem)));
    return lines;
}
