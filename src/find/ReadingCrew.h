#pragma once

#include <QFutureWatcher>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "find/PictureFetcher.h"
#include "find/ReadLimits.h"

class BrowseLanes;
class BrowserCookies;
class MatchEngine;
class PictureJudge;
struct ReadingLane;

// What one search or re-check reads and judges with, from its start to its end: each of
// the finder's browsers as a lane that loads and reads pages, one matching engine over the
// originals as they were at the start, the browser's cookies and the picture judge.
class ReadingCrew {
public:
    ReadingCrew();
    ~ReadingCrew();
    ReadingCrew(const ReadingCrew&) = delete;
    ReadingCrew& operator=(const ReadingCrew&) = delete;

    // cacheFolder keeps the originals once prepared (empty: none), so a second search of
    // the same catalogue does not prepare them again.
    void Begin(BrowseLanes& lanes, const std::vector<QString>& originals, const FetchLimits& fetch,
               const ReadLimits& listingLimits, const ReadLimits& itemLimits, const QString& cacheFolder);
    // Drops every step under way in the browsers and every picture being judged.
    void Cancel();

    std::vector<std::unique_ptr<ReadingLane>>& Readers() { return readers_; }
    bool Idle() const;
    PictureJudge& Judge() { return *judge_; }
    int PicturesWaiting() const;

    // Told how far the preparation of the originals has come (done of total), from the
    // start of each Begin until it is over; nothing after Cancel.
    std::function<void(int done, int total)> preparing;

private:
    BrowseLanes* lanes_ = nullptr;
    std::unique_ptr<MatchEngine> engine_;
    // After the engine: it stops watching before the engine goes.
    std::unique_ptr<QFutureWatcher<void>> preparation_;
    QPointer<BrowserCookies> cookies_;
    std::unique_ptr<BrowserCookies> ownCookies_;
    std::unique_ptr<PictureJudge> judge_;
    std::vector<std::unique_ptr<ReadingLane>> readers_;
};
