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
// the finder's browsers as a lane that loads and reads pages, the matching engine over the
// originals as they were at the start (the lanes' keeper holds it between searches), the
// browser's cookies and the picture judge.
class ReadingCrew {
public:
    ReadingCrew();
    ~ReadingCrew();
    ReadingCrew(const ReadingCrew&) = delete;
    ReadingCrew& operator=(const ReadingCrew&) = delete;

    // cacheFolder keeps the originals once prepared (empty: none), so a second search of
    // the same catalogue does not prepare them again; the engine itself is reused when
    // the lanes' keeper still holds one for the same originals.
    void Begin(BrowseLanes& lanes, const std::vector<QString>& originals, const FetchLimits& fetch,
               const ReadLimits& listingLimits, const ReadLimits& itemLimits, const QString& cacheFolder);
    // Drops every step under way in the browsers and every picture being judged, and lets
    // go of the engine (the keeper holds it a while longer). Judge() is for the next Begin.
    void Cancel();

    std::vector<std::unique_ptr<ReadingLane>>& Readers() { return readers_; }
    bool Idle() const;
    PictureJudge& Judge();
    int PicturesWaiting() const;

    // Told how far the preparation of the originals has come (done of total), from the
    // start of each Begin until it is over; nothing after Cancel.
    std::function<void(int done, int total)> preparing;

private:
    BrowseLanes* lanes_ = nullptr;
    std::shared_ptr<MatchEngine> engine_;
    FetchLimits fetch_;
    // The preparation's reports reach this crew only while it lives.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    QPointer<BrowserCookies> cookies_;
    std::unique_ptr<BrowserCookies> ownCookies_;
    std::unique_ptr<PictureJudge> judge_;
    std::vector<std::unique_ptr<ReadingLane>> readers_;
};
