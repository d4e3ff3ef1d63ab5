#include "find/ReadingCrew.h"

#include <QWebEngineProfile>
#include <algorithm>

#include "browser/BrowserCookies.h"
#include "browser/BrowserPage.h"
#include "browser/BrowserView.h"
#include "find/BrowseLanes.h"
#include "find/PictureJudge.h"
#include "find/ReadingLane.h"
#include "match/MatchEngine.h"

ReadingCrew::ReadingCrew() = default;

ReadingCrew::~ReadingCrew()
{
    Cancel();
    // The judge's matches go before the engine they run on.
    judge_.reset();
}

void ReadingCrew::Begin(BrowseLanes& lanes, const std::vector<QString>& originals, const FetchLimits& fetch,
                        const ReadLimits& listingLimits, const ReadLimits& itemLimits, const QString& cacheFolder)
{
    Cancel();
    judge_.reset();
    lanes_ = &lanes;
    readers_.clear();
    for (int k = 0; k < lanes.Count(); ++k)
        readers_.push_back(std::make_unique<ReadingLane>(lanes.View(k), lanes.Pace(), listingLimits, itemLimits));
    engine_ = std::make_unique<MatchEngine>(MatchSettings{}, cacheFolder);
    QList<PictureInput> inputs;
    for (const QString& original : originals)
        inputs.append(PictureInput{original, std::nullopt});
    preparation_ = std::make_unique<QFutureWatcher<void>>();
    const int total = int(inputs.size());
    QObject::connect(preparation_.get(), &QFutureWatcherBase::progressValueChanged, preparation_.get(), [this, total](int done) {
        if (preparing)
            preparing(done, total);
    });
    QObject::connect(preparation_.get(), &QFutureWatcherBase::finished, preparation_.get(), [this, total] {
        if (preparing)
            preparing(total, total);
    });
    preparation_->setFuture(engine_->SetOriginals(inputs));
    BrowserView& shown = lanes.View(0);
    QWebEngineProfile* profile = shown.Page() ? shown.Page()->profile() : nullptr;
    cookies_ = BrowserCookies::Of(profile);
    if (!cookies_) {
        ownCookies_ = std::make_unique<BrowserCookies>(profile);
        cookies_ = ownCookies_.get();
    }
    judge_ = std::make_unique<PictureJudge>(*engine_, fetch, cookies_);
}

void ReadingCrew::Cancel()
{
    preparation_.reset();
    if (lanes_)
        for (auto& reader : readers_)
            reader->Cancel(lanes_->Pace());
    if (judge_)
        judge_->Cancel();
}

bool ReadingCrew::Idle() const
{
    return std::none_of(readers_.begin(), readers_.end(), [](const auto& reader) { return reader->busy; });
}

int ReadingCrew::PicturesWaiting() const
{
    return judge_ ? judge_->Pending() : 0;
}
