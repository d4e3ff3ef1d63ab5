/*
 * Sets up one ReadingLane per browser lane and a PictureJudge. The judge runs on an engine taken
 * from the lanes' engine keeper for the given originals, with the shown page's cookies. Cancel
 * stops the readers and the judge and tells the keeper the engine is done. It then leaves deleting
 * the judge and handing back the engine to a later turn of the event loop. alive_ is replaced on
 * each Cancel, so preparation reports from an earlier Begin are ignored.
 */
#include "find/ReadingCrew.h"

#include <QTimer>
#include <QWebEngineProfile>
#include <algorithm>

#include "browser/BrowserCookies.h"
#include "browser/BrowserPage.h"
#include "browser/BrowserView.h"
#include "find/BrowseLanes.h"
#include "find/MatchEngineKeeper.h"
#include "find/PictureJudge.h"
#include "find/ReadingLane.h"
#include "match/MatchEngine.h"

ReadingCrew::ReadingCrew() = default;

ReadingCrew::~ReadingCrew()
{
    Cancel();
}

void ReadingCrew::Begin(BrowseLanes& lanes, const std::vector<QString>& originals, const FetchLimits& fetch,
                        const ReadLimits& listingLimits, const ReadLimits& itemLimits, const QString& cacheFolder)
{
    // Begin cancels first, so an earlier run's judge and engine are let go before new ones are
    // made.
    Cancel();
    lanes_ = &lanes;
    readers_.clear();
    for (int k = 0; k < lanes.Count(); ++k)
        readers_.push_back(std::make_unique<ReadingLane>(lanes.View(k), lanes.Pace(), listingLimits, itemLimits));
    // The report callback holds only a weak pointer. Once the next Cancel replaces alive_, it has
    // expired and preparing is not called.
    const std::weak_ptr<int> alive = alive_;
    lanes.Engines().SetPreparing([this, alive](int done, int total) {
        if (!alive.expired() && preparing)
            preparing(done, total);
    });
    engine_ = lanes.Engines().Take(originals, cacheFolder);
    BrowserView& shown = lanes.View(0);
    QWebEngineProfile* profile = shown.Page() ? shown.Page()->profile() : nullptr;
    cookies_ = BrowserCookies::Of(profile);
    // When the profile has no BrowserCookies of its own, the crew makes one and owns it.
    if (!cookies_) {
        ownCookies_ = std::make_unique<BrowserCookies>(profile);
        cookies_ = ownCookies_.get();
    }
    fetch_ = fetch;
    judge_ = std::make_unique<PictureJudge>(*engine_, fetch, cookies_);
}

PictureJudge& ReadingCrew::Judge()
{
    // A page read that ends after the work did: judged against no originals, as no copy.
    if (!judge_) {
        engine_ = std::make_shared<MatchEngine>();
        judge_ = std::make_unique<PictureJudge>(*engine_, fetch_, cookies_);
    }
    return *judge_;
}

void ReadingCrew::Cancel()
{
    alive_ = std::make_shared<int>(0); // the preparation's reports end here
    if (lanes_)
        for (auto& reader : readers_)
            reader->Cancel(lanes_->Pace());
    if (judge_)
        judge_->Cancel();
    // With no engine there is nothing to hand back.
    if (!engine_)
        return;
    if (lanes_)
        lanes_->Engines().Done();
    // The judge may be the one whose answer led here: it goes, before the engine its
    // matches ran on, once that answer is done.
    QTimer::singleShot(0, [judge = judge_.release(), engine = std::move(engine_)]() mutable {
        // The judge holds a reference to the engine, so it is deleted before the engine goes back
        // to the keeper.
        delete judge;
        MatchEngineKeeper::LetGo(std::move(engine));
    });
    engine_.reset();
}

bool ReadingCrew::Idle() const
{
    // Also true when there are no readers.
    return std::none_of(readers_.begin(), readers_.end(), [](const auto& reader) { return reader->busy; });
}

int ReadingCrew::PicturesWaiting() const
{
    // With no judge, nothing is waiting.
    return judge_ ? judge_->Pending() : 0;
}
