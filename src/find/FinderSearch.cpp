/*
 * Runs one search for copies of the seller's pictures across the finder's browser lanes. Start
 * queues the source steps; Pump gives lane 0 the sources one at a time and the other lanes item
 * pages. Begin starts each step, through the shared pace where it loads, and every step's callback
 * frees its lane and pumps again. Listed items become candidates keyed by item number, and each
 * new picture address goes to the crew's judge. Judged keeps the best match, queues an item page
 * when one is worth reading and tells the host. The search ends when no step, item page or picture
 * remains, or on Stop.
 */
#include "find/FinderSearch.h"

#include <QFileInfo>
#include <QImageReader>
#include <QObject>
#include <QUrl>
#include <algorithm>

#include "base/TextCodec.h"
#include "browser/BrowserPage.h"
#include "browser/BrowserView.h"
#include "browser/HtmlDocument.h"
#include "find/BrowseLanes.h"
#include "find/FinderBounds.h"
#include "find/ItemPageReader.h"
#include "find/ListingReader.h"
#include "find/PageLoader.h"
#include "find/PictureJudge.h"
#include "find/PictureSearchUpload.h"
#include "find/ReadingLane.h"

namespace {


std::string Number(int n)
{
    return std::to_string(n);
}

} // namespace

// Replaces every {q} in the pattern with the trimmed, percent-encoded words; e.g. pattern
// "/s?q={q}" with words " red cup " gives "/s?q=red%20cup". The next search starts after the
// inserted text, so it is never scanned again.
std::string KeywordSearchUrl(const std::string& pattern, const std::string& words)
{
    const std::string encoded = QUrl::toPercentEncoding(QString::fromStdString(words).trimmed()).toStdString();
    std::string url = pattern;
    for (std::size_t at = url.find("{q}"); at != std::string::npos; at = url.find("{q}", at + encoded.size()))
        url.replace(at, 3, encoded);
    return url;
}

FinderSearch::FinderSearch(FinderHost& host, FinderLimits limits) : host_(host), limits_(std::move(limits)) {}

FinderSearch::~FinderSearch() = default;

void FinderSearch::Start(const std::vector<QString>& originals, const FinderSources& sources,
                         const FinderSettings& settings, const FinderExclusions& exclusions)
{
    // A second Start while a search runs is ignored; all per-search state below is reset only for
    // a fresh one.
    if (running_)
        return;
    running_ = true;
    sources_ = sources;
    // Pages are kept within FewestSearchPages..MostSearchPages; e.g. 0 becomes 1 and 25 becomes
    // 10.
    sources_.pages = std::clamp(sources.pages, FewestSearchPages, MostSearchPages);
    settings_ = settings;
    candidates_.clear();
    itemPagesDue_.clear();
    sourceSteps_.clear();
    sourceUnderWay_ = false;
    progress_ = {};
    summary_ = {};
    originalSizes_.clear();
    // Numbers compare as the link box compares them: full-width digits and leading zeros aside.
    exclusions_ = {};
    for (const std::string& number : exclusions.complained)
        exclusions_.complained.insert(ItemNumberOfLink(number));
    for (const std::string& number : exclusions.inBox)
        exclusions_.inBox.insert(ItemNumberOfLink(number));
    exclusions_.ownShopRead = exclusions.ownShopRead;
    rules_ = exclusions.rules;
    if (!exclusions.ownItem.empty())
        rules_.SetOwnItem(exclusions.ownItem);
    ownItemLink_.clear();
    // The own item's page is read for its shop only when the rules hold no own shop yet and the
    // address is http or https.
    if (const QUrl link(ToQt(exclusions.ownItem));
        rules_.OwnShopsRead().empty() && link.isValid() && (link.scheme() == "http" || link.scheme() == "https")) {
        // Until its page tells the own item's shop, any shop could be it.
        ownItemLink_ = exclusions.ownItem;
        rules_.SetOwnShopPending(true);
    }

    BrowseLanes& lanes = host_.Lanes();
    progress_.originalsTotal = int(originals.size());
    // The crew's preparation counts replace the originals' total set just above.
    crew_.preparing = [this](int done, int total) {
        progress_.originalsPrepared = done;
        progress_.originalsTotal = total;
        ReportProgress();
    };
    crew_.Begin(lanes, originals, limits_.fetch, limits_.listing, limits_.item, limits_.matchCache);
    BrowserView& shown = lanes.View(0);

    // The page the seller has open goes first: every other source navigates away from it.
    if (sources_.currentPage && shown.Page())
        sourceSteps_.push_back({Step::Kind::Shown, FromQt(shown.Page()->url().toString()), 0, {}, {}});
    // Source steps run in this order: the shown page, the page address, the keyword search, then
    // one search by picture per original.
    if (!sources_.pageUrl.empty())
        sourceSteps_.push_back({Step::Kind::Listing, sources_.pageUrl, 0, {}, {}});
    if (!sources_.keywords.empty())
        sourceSteps_.push_back({Step::Kind::Listing, KeywordSearchUrl(settings.keywordUrl, sources_.keywords), 0, {}, {}});
    if (sources_.imageSearch)
        for (const QString& original : originals) {
            // An imageSearchMost of 0 or less means every original; e.g. five originals with a
            // most of 2 queue two searches by picture.
            if (sources_.imageSearchMost > 0 && progress_.pictureSearchTotal >= sources_.imageSearchMost)
                break;
            sourceSteps_.push_back({Step::Kind::PictureSearch, settings.imageUrl, 0, original, {}});
            ++progress_.pictureSearchTotal;
        }
    ReportProgress();
    // With nothing queued and the crew idle with no picture waiting, this pump finishes the search
    // at once.
    Pump();
}

void FinderSearch::Stop()
{
    // Stopping finishes with `stopped` set; a search that is not running is left alone.
    if (running_)
        Finish(true);
}

// Only candidates with a judged picture are listed, in ShownBefore order; the map's key order
// breaks ties.
std::vector<FoundItem> FinderSearch::Items() const
{
    std::vector<FoundItem> items;
    for (const auto& [number, candidate] : candidates_)
        if (candidate.judged)
            items.push_back(candidate.item);
    std::stable_sort(items.begin(), items.end(), ShownBefore);
    return items;
}

// Gives each free browser its next step; ends the search once nothing is left to do.
void FinderSearch::Pump()
{
    if (!running_)
        return;
    auto& readers = crew_.Readers();
    for (std::size_t k = 0; k < readers.size(); ++k) {
        // Queued while the own item's shop was unknown, an item may need no page any more.
        while (!itemPagesDue_.empty() && !WorthItemPage(candidates_[itemPagesDue_.front()])) {
            Candidate& candidate = candidates_[itemPagesDue_.front()];
            itemPagesDue_.pop_front();
            candidate.itemPageQueued = false;
            Tell(candidate);
        }
        ReadingLane& lane = *readers[k];
        if (lane.busy)
            continue;
        // Lane 0 reads the sources, and a lone lane does everything; e.g. with three lanes, lanes
        // 1 and 2 read the own item's page and item pages, and lane 0 takes item pages only once
        // the sources are done.
        const bool itemLane = k > 0 || readers.size() == 1;
        // The own item's page is read once; clearing the link before Begin keeps another lane from
        // taking it too.
        if (itemLane && !ownItemLink_.empty()) {
            Step step{Step::Kind::OwnItemPage, ownItemLink_, 0, {}, {}};
            ownItemLink_.clear();
            Begin(lane, step);
        } else if (k == 0 && !sourceUnderWay_ && !sourceSteps_.empty()) {
            const Step step = sourceSteps_.front();
            sourceSteps_.pop_front();
            sourceUnderWay_ = true;
            Begin(lane, step);
        } else if (!itemPagesDue_.empty() && (k > 0 || (!sourceUnderWay_ && sourceSteps_.empty()))) {
            Step step{Step::Kind::ItemPage, {}, 0, {}, itemPagesDue_.front()};
            itemPagesDue_.pop_front();
            Begin(lane, step);
        }
        // Begin can end the search before returning (an item page whose candidate is gone frees
        // its lane, and that pump may finish), so the loop stops once running_ falls.
        if (!running_)
            return;
    }
    // The search finishes only when no source step is queued or running, no item page is due, the
    // own item's page has been taken, the crew is idle and no picture waits.
    if (crew_.Idle() && sourceSteps_.empty() && !sourceUnderWay_ && itemPagesDue_.empty() && ownItemLink_.empty() &&
        crew_.PicturesWaiting() == 0)
        Finish(false);
}

void FinderSearch::Begin(ReadingLane& lane, const Step& step)
{
    // busy stays set until LaneDone; every branch below must reach it through its callbacks, or
    // the lane is never used again.
    lane.busy = true;
    BrowsePace& pace = host_.Lanes().Pace();
    switch (step.kind) {
    // The shown page is read as it stands, with no load and so no turn of the pace.
    case Step::Kind::Shown:
        host_.Status("正在读取浏览器里打开的网页");
        ReadListing(lane, step);
        return;
    case Step::Kind::Listing:
        host_.Status("正在读取第" + Number(step.page + 1) + "页的宝贝");
        // The load waits for a pace turn under the lane's own turns object; the lane is captured
        // by reference, so it must outlive the turn.
        pace.WhenMayLoad(&lane.turns, [this, &lane, step] {
            lane.loader.Load(step.url, [this, &lane, step](const std::string& problem) {
                // A failed load is a source failure: it is reported and clears sourceUnderWay_ so
                // lane 0 can go on to the next source.
                if (!problem.empty()) {
                    host_.Status("网页打开失败：" + problem + "（" + step.url + "）");
                    summary_.sourceFailures.push_back(problem + "（" + step.url + "）");
                    sourceUnderWay_ = false;
                    LaneDone(lane);
                    return;
                }
                ReadListing(lane, step);
            });
        });
        return;
    case Step::Kind::PictureSearch: {
        const std::string name = FromQt(QFileInfo(step.original).fileName());
        host_.Status("正在以图搜图：" + name);
        // Unlike a listing, the search by picture is not given a pace turn here before it starts.
        lane.upload.Run(step.original, step.url, [this, &lane, step, name](const std::string& problem) {
            if (!problem.empty()) {
                host_.Status("没能上传图片：" + name + "（" + problem + "）");
                summary_.uploadFailures.emplace_back(step.original, problem);
                // A failed upload still counts as one search by picture done, so the count reaches
                // its total.
                ++progress_.pictureSearches;
                ReportProgress();
                sourceUnderWay_ = false;
                LaneDone(lane);
                return;
            }
            ReadListing(lane, step);
        });
        return;
    }
    case Step::Kind::ItemPage:
        ReadItemPage(lane, step);
        return;
    case Step::Kind::OwnItemPage:
        ReadOwnItemPage(lane, step);
        return;
    }
}

void FinderSearch::LaneDone(ReadingLane& lane)
{
    lane.busy = false;
    Pump();
}

void FinderSearch::ReadListing(ReadingLane& lane, const Step& step)
{
    // Items are added as they appear on a page still filling in; an item seen again only has its
    // picture judged, so reading it twice does no harm.
    const auto partial = [this, &lane](const ListingPage& page) {
        const std::string here = lane.Here();
        for (const ListingItem& item : page.items)
            AddCandidate(item, here);
        ReportProgress();
    };
    lane.listing.Read(partial, [this, &lane, step](const ListingPage& page) { ListingRead(lane, step, page); });
}

void FinderSearch::ListingRead(ReadingLane& lane, const Step& step, const ListingPage& page)
{
    const std::string here = lane.Here();
    ++progress_.pagesRead;
    if (step.kind == Step::Kind::PictureSearch)
        ++progress_.pictureSearches;
    // Log-in is reported only for a page with a log-in form and no items; a form beside a
    // listing's items does not stop the reading.
    if (page.items.empty() && page.logInForm) {
        summary_.logInNeeded = true;
        host_.Status("网页要求登录：请先在浏览器里登录，然后重新查找");
    }
    for (const ListingItem& item : page.items)
        AddCandidate(item, here);
    // The source's next page, before anything else it holds.
    if (!page.nextPage.empty() && step.page + 1 < sources_.pages && !page.logInForm)
        sourceSteps_.push_front({Step::Kind::Listing, page.nextPage, step.page + 1, {}, {}});
    sourceUnderWay_ = false;
    ReportProgress();
    LaneDone(lane);
}

void FinderSearch::ReadItemPage(ReadingLane& lane, const Step& step)
{
    const auto found = candidates_.find(step.itemNumber);
    // An item number no longer among the candidates frees the lane without any load.
    if (found == candidates_.end()) {
        LaneDone(lane);
        return;
    }
    const std::string link = found->second.item.link;
    host_.Status("正在查看宝贝 " + step.itemNumber + " 的全部图片");
    host_.Lanes().Pace().WhenMayLoad(&lane.turns, [this, &lane, step, link] {
        lane.loader.Load(link, [this, &lane, step, link](const std::string& problem) {
            // A failed item page still marks the candidate's page as read and tells it, with its
            // listing's picture standing.
            if (!problem.empty()) {
                host_.Status("宝贝页打开失败：" + problem + "（" + link + "）");
                Candidate& candidate = candidates_[step.itemNumber];
                candidate.itemPageRead = true;
                Tell(candidate);
                LaneDone(lane);
                return;
            }
            lane.item.Read([this, &lane, step](const ItemPage& page) {
                ++progress_.pagesRead;
                Candidate& candidate = candidates_[step.itemNumber];
                // The item page tells its shop more surely than a listing's card.
                if (page.shop.Known())
                    candidate.item.shop = page.shop;
                const std::string here = lane.Here();
                // Every picture address of the page goes to Judge, which skips addresses already
                // judged for this item.
                for (const std::string& picture : page.pictures)
                    Judge(step.itemNumber, picture, here);
                candidate.itemPageRead = true;
                Tell(candidate);
                ReportProgress();
                LaneDone(lane);
            });
        });
    });
}

// The seller's own item's page, read once for its shop: that shop's items are the
// seller's too. Until it is read no item is ticked; should it fail, the search goes on
// with the shops the seller named.
void FinderSearch::ReadOwnItemPage(ReadingLane& lane, const Step& step)
{
    host_.Status("正在读取我的链接的店铺");
    host_.Lanes().Pace().WhenMayLoad(&lane.turns, [this, &lane, step] {
        lane.loader.Load(step.url, [this, &lane, step](const std::string& problem) {
            if (!problem.empty()) {
                host_.Status("我的链接的店铺没有读出：" + problem + "（" + step.url + "）");
                // A failed load still settles the own shop, so items held back while it was
                // unknown are told again.
                OwnShopSettled();
                LaneDone(lane);
                return;
            }
            lane.item.Read([this, &lane, step](const ItemPage& page) {
                ++progress_.pagesRead;
                if (page.shop.Known()) {
                    rules_.AddOwnShop(page.shop);
                    // The shop goes into this search's rules and, when a callback was given, to
                    // the caller as well.
                    if (exclusions_.ownShopRead)
                        exclusions_.ownShopRead(page.shop);
                } else {
                    host_.Status("我的链接的页面上没有读出店铺（" + step.url + "）");
                }
                OwnShopSettled();
                LaneDone(lane);
            });
        });
    });
}

// The own item's shop is known (or will not be): every item is told again with its mark and tick.
void FinderSearch::OwnShopSettled()
{
    // Cleared first, so every Tell below sees the own shop settled and can tick and settle items.
    rules_.SetOwnShopPending(false);
    for (auto& [number, candidate] : candidates_) {
        // A copy whose shop turned out to be the seller's needs no item page any more.
        Tell(candidate);
    }
    ReportProgress();
}

void FinderSearch::AddCandidate(const ListingItem& listed, const std::string& listingPage)
{
    // A listing without an item number is passed over: the number is the candidate's key.
    if (listed.itemNumber.empty())
        return;
    const auto known = candidates_.find(listed.itemNumber);
    if (known != candidates_.end()) {
        // Read again once its lazy picture came in: a better address of it is judged too.
        Judge(listed.itemNumber, listed.picture, listingPage);
        return;
    }
    Candidate& candidate = candidates_[listed.itemNumber];
    candidate.item.itemNumber = listed.itemNumber;
    candidate.item.link = listed.link;
    candidate.item.title = listed.title;
    candidate.item.listingPage = listingPage;
    candidate.item.shop = listed.shop;
    candidate.item.pictureUrl = listed.picture;
    // Marked now; Tell marks it again each time, as own shops learned later can change the mark.
    candidate.item.mark = MarkOf(listed.itemNumber, listed.shop);
    progress_.itemsFound = int(candidates_.size());
    Judge(listed.itemNumber, listed.picture, listingPage);
}

ItemMark FinderSearch::MarkOf(const std::string& itemNumber, const SellerShop& shop) const
{
    // The own-item mark beats the complained and in-box lists, which in turn beat any other mark
    // from the rules.
    const ItemMark byShop = rules_.MarkOf(itemNumber, shop);
    if (byShop == ItemMark::OwnItem)
        return byShop;
    if (exclusions_.complained.count(itemNumber))
        return ItemMark::Complained;
    if (exclusions_.inBox.count(itemNumber))
        return ItemMark::InBox;
    return byShop;
}

void FinderSearch::Judge(const std::string& itemNumber, const std::string& url, const std::string& referer)
{
    Candidate& candidate = candidates_[itemNumber];
    // An empty or already judged address is skipped: insert's second is false for an address
    // already in the set.
    if (url.empty() || !candidate.pictures.insert(url).second)
        return;
    // picturesPending counts judgings asked for this item and not answered yet.
    ++candidate.picturesPending;
    crew_.Judge().Judge(url, referer, [this, itemNumber](const JudgedPicture& picture) { Judged(itemNumber, picture); });
    ReportProgress();
}

void FinderSearch::Judged(const std::string& itemNumber, const JudgedPicture& picture)
{
    ++progress_.picturesMatched;
    Candidate& candidate = candidates_[itemNumber];
    --candidate.picturesPending;
    FoundItem& item = candidate.item;
    // best holds the current picture's match and size for BetterPicture; the first answer is taken
    // whatever it is, as the candidate is not yet judged.
    JudgedPicture best;
    best.match = item.match;
    best.size = item.pictureSize;
    // The first reason a picture could not be read stays until one is read.
    if (!candidate.judged || BetterPicture(picture, best)) {
        item.match = picture.match;
        item.pictureUrl = picture.url;
        item.picture = picture.thumbnail;
        item.pictureSize = picture.size;
        item.pictureBytes = picture.bytes;
        item.foundAt = picture.judgedAt;
    }
    candidate.judged = true;
    // Whichever of its listing's addresses made it worth it: the item page's own pictures
    // come only once it is queued.
    if (!candidate.itemPageQueued && WorthItemPage(candidate)) {
        candidate.itemPageQueued = true;
        itemPagesDue_.push_back(itemNumber);
    }
    Tell(candidate);
    ReportProgress();
    // Pumping here lets a queued item page start, or ends the search if this was the last picture
    // waiting.
    Pump();
}

void FinderSearch::Tell(Candidate& candidate)
{
    // A candidate with no judged picture is kept from the host.
    if (!candidate.judged)
        return;
    FoundItem& item = candidate.item;
    item.mark = MarkOf(item.itemNumber, item.shop);
    // A likely copy is ticked only once its shop is known not to be one it may not be filed against.
    item.ticked = item.match.verdict == Verdict::Copy && item.mark == ItemMark::None && rules_.ShopSettled(item.shop);
    // Nothing stands while the own item's shop is unknown: the item may be the seller's.
    item.settled = candidate.Settled() && !rules_.OwnShopPending();
    host_.ItemFound(candidate.item);
}

int FinderSearch::ShareOfOriginal(const MatchResult& match)
{
    auto known = originalSizes_.find(match.originalName);
    if (known == originalSizes_.end())
        known = originalSizes_.emplace(match.originalName, QImageReader(match.originalName).size()).first;
    const QSize size = known->second;
    if (size.isEmpty())
        return 0;
    // The region's area by the shoelace formula.
    const QPolygonF& region = match.originalRegion;
    // Worked example: the square (0,0),(100,0),(100,100),(0,100) gives twice = 20000 and an area
    // of 10000, which on a 200x200 original is 25 percent; abs takes either winding.
    double twice = 0;
    for (qsizetype k = 0; k < region.size(); ++k) {
        const QPointF a = region[k], b = region[(k + 1) % region.size()];
        twice += a.x() * b.y() - b.x() * a.y();
    }
    // The share is truncated to a whole percent.
    return int(std::abs(twice) / 2 * 100 / (double(size.width()) * size.height()));
}

bool FinderSearch::WorthItemPage(const Candidate& candidate)
{
    const FoundItem& item = candidate.item;
    if (item.mark != ItemMark::None)
        return false; // never filed, whatever its page shows
    // A suspect is worth its page whatever its shop.
    if (item.match.verdict == Verdict::Suspect)
        return true;
    if (item.match.verdict != Verdict::Copy)
        return false;
    if (!rules_.ShopSettled(item.shop))
        return true; // its page tells the seller: a shop the seller allowed, or their own
    // A copy in a settled shop needs its page only when its picture is small or covers too little
    // of the original; the longer side counts, so 640x1000 counts as 1000.
    const int side = std::max(item.pictureSize.width(), item.pictureSize.height());
    return side < limits_.evidenceSide || ShareOfOriginal(item.match) < limits_.wholeCopyShare;
}

void FinderSearch::ReportProgress()
{
    progress_.picturesWaiting = crew_.PicturesWaiting();
    host_.Progress(progress_);
}

void FinderSearch::Finish(bool stopped)
{
    crew_.Cancel();
    // running_ falls here, so any later Pump does nothing and no step is begun.
    running_ = false;
    const std::vector<FoundItem> items = Items();
    summary_.stopped = stopped;
    // items counts every candidate, judged or not, while the verdicts count only the judged ones
    // that Items lists.
    summary_.items = int(candidates_.size());
    summary_.verdicts = CountVerdicts(items);
    ReportProgress();
    host_.SearchEnded(summary_);
}
