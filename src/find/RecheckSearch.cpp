/*
 * Runs a re-check as a chain of callbacks. Start fills due_ with every link's index, and Pump
 * hands the front index to each free lane. Check waits for a pace turn and loads the page. Loaded
 * then reads it, concludes it, or queues it again. PageRead sends the pictures to the crew's judge
 * and frees the lane, and Judged concludes once all of a link's pictures are back. Every step ends
 * in Pump, which calls Finish once lanes and judge are idle and either nothing is due or a log-in
 * page was met.
 */
#include "find/RecheckSearch.h"

#include <algorithm>
#include <numeric>

#include "base/TextCodec.h"
#include "browser/BrowserPage.h"
#include "browser/BrowserView.h"
#include "find/BrowseLanes.h"
#include "find/ReadingLane.h"

namespace {

bool StillACopy(Verdict verdict)
{
    return verdict == Verdict::Copy || verdict == Verdict::Suspect;
}

// The reason a page that did not load gives, in the seller's words.
std::string LoadReason(const std::string& problem)
{
    // Any HTTP status other than 403 and 429 is kept as it is ("HTTP 502" stays "HTTP 502"), as
    // are the two messages named here; every other problem is wrapped, so x becomes 连接失败（x）.
    if (problem == "HTTP 403")
        return "访问受限（403）";
    if (problem == "HTTP 429")
        return "请求过多（429）";
    if (problem.rfind("HTTP ", 0) == 0 || problem == "页面加载超时" || problem == "没有浏览器")
        return problem;
    return "连接失败（" + problem + "）";
}

} // namespace

RecheckSearch::RecheckSearch(RecheckHost& host, RecheckLimits limits) : host_(host), limits_(std::move(limits)) {}

RecheckSearch::~RecheckSearch() = default;

void RecheckSearch::Start(const std::vector<QString>& originals, std::vector<FiledComplaint> filed)
{
    if (running_)
        return;
    running_ = true;
    logInNeeded_ = false;
    checked_ = 0;
    filed_ = std::move(filed);
    links_.clear();
    due_.resize(filed_.size());
    // Three filings give due_ 0, 1, 2: links are taken in filing order, and a link tried again
    // goes back to the front.
    std::iota(due_.begin(), due_.end(), 0);
    crew_.preparing = [this](int done, int total) {
        host_.Progress({checked_, int(filed_.size()), done, total});
    };
    crew_.Begin(host_.Lanes(), originals, limits_.fetch, limits_.read, limits_.read, limits_.matchCache);
    host_.Progress({0, int(filed_.size()), 0, int(originals.size())});
    Pump();
}

RecheckSearch::Link& RecheckSearch::LinkAt(int index)
{
    // try_emplace builds the Link only on first use, so the filing is copied into its item once
    // and later calls return the same entry.
    const auto [at, made] = links_.try_emplace(index);
    if (made) {
        at->second.item.index = index;
        at->second.item.complaint = filed_[std::size_t(index)];
    }
    return at->second;
}

void RecheckSearch::Stop()
{
    if (running_)
        Finish(true);
}

std::vector<RecheckItem> RecheckSearch::Items() const
{
    std::vector<RecheckItem> items;
    for (const auto& [index, link] : links_)
        if (link.done)
            items.push_back(link.item);
    return items;
}

void RecheckSearch::Pump()
{
    if (!running_)
        return;
    // Each free lane takes the next due link in one pass; once a log-in page was met, no lane gets
    // another.
    for (auto& lane : crew_.Readers()) {
        if (lane->busy || due_.empty() || logInNeeded_)
            continue;
        const int index = due_.front();
        due_.pop_front();
        Check(*lane, index);
    }
    // A link whose pictures are still at the judge keeps the run going even when no lane is busy,
    // so its outcome arrives before RecheckEnded.
    if (crew_.Idle() && crew_.PicturesWaiting() == 0 && (due_.empty() || logInNeeded_))
        Finish(false);
}

void RecheckSearch::Check(ReadingLane& lane, int index)
{
    // Marked busy before the pace turn is awaited, so a Pump in the meantime does not give this
    // lane a second link.
    lane.busy = true;
    Link& link = LinkAt(index);
    host_.Status("正在复查 " + link.item.complaint.link);
    host_.Lanes().Pace().WhenMayLoad(&lane.turns, [this, &lane, index] {
        lane.loader.Load(LinkAt(index).item.complaint.link,
                         [this, &lane, index](const std::string& problem) { Loaded(lane, index, problem); });
    });
}

void RecheckSearch::Loaded(ReadingLane& lane, int index, const std::string& problem)
{
    Link& link = LinkAt(index);
    if (problem.empty()) {
        lane.item.Read([this, &lane, index](const ItemPage& page) { PageRead(lane, index, page); });
        return;
    }
    ++link.attempts;
    if (problem == "HTTP 404" || problem == "HTTP 410") {
        Conclude(index, RecheckOutcome::Gone, problem);
        LaneDone(lane);
        return;
    }
    // A failure that comes and goes (a dropped connection, a time-out, a server error)
    // gets a second try; a refusal (403, 429) is what the marketplace means now.
    const BrowserPage* page = lane.view.Page();
    // A first dropped connection makes attempts 1, and if the page says the failure passes, the
    // index goes back to the front of due_. A second failure makes attempts 2, and the link is
    // concluded Unreachable.
    if (link.attempts < 2 && page && page->LastLoadFailurePasses()) {
        host_.Status("网页打开失败，重试一次：" + problem + "（" + link.item.complaint.link + "）");
        due_.push_front(index);
        LaneDone(lane);
        return;
    }
    Conclude(index, RecheckOutcome::Unreachable, LoadReason(problem));
    LaneDone(lane);
}

// What stands between the browser and the item comes first: a log-in page stops the
// re-check and a person check leaves the link unopened, whatever pictures they show.
void RecheckSearch::PageRead(ReadingLane& lane, int index, const ItemPage& page)
{
    Link& link = LinkAt(index);
    link.item.shop = page.shop;
    if (page.logInForm) {
        // The lane is freed here without LaneDone because StopOnLogIn pumps by itself; the link
        // gets no outcome now and becomes 未复查 in Finish.
        lane.busy = false;
        StopOnLogIn();
        return;
    }
    if (!page.read)
        Conclude(index, RecheckOutcome::Unreachable, "网页没有回应");
    else if (page.personCheck)
        Conclude(index, RecheckOutcome::Unreachable, "需要验证");
    else if (page.pictures.empty() && page.unloaded.empty())
        Conclude(index, RecheckOutcome::Gone, "页面上没有宝贝图片");
    else {
        // The pictures the browser could not load are fetched too: the fetch tells why.
        std::vector<std::string> urls = page.pictures;
        urls.insert(urls.end(), page.unloaded.begin(), page.unloaded.end());
        const std::string here = lane.Here();
        // picturesWaiting counts down in Judged, one call per address; the lane is freed below
        // while its pictures are still being judged.
        link.pictures = int(urls.size());
        link.picturesWaiting = link.pictures;
        for (const std::string& url : urls)
            crew_.Judge().Judge(url, here, [this, index](const JudgedPicture& picture) { Judged(index, picture); });
    }
    LaneDone(lane);
}

namespace {

// "图片读不出来（403）" for a picture host's refusal, else with the problem as the fetch gave it.
std::string UnreadableReason(const std::string& problem)
{
    const std::string http = "HTTP ";
    return "图片读不出来（" + (problem.rfind(http, 0) == 0 ? problem.substr(http.size()) : problem) + "）";
}

} // namespace

void RecheckSearch::Judged(int index, const JudgedPicture& picture)
{
    Link& link = LinkAt(index);
    --link.picturesWaiting;
    link.picturesRead += picture.match.verdict != Verdict::Unreadable;
    if (link.firstProblem.empty() && picture.match.verdict == Verdict::Unreadable)
        link.firstProblem = FromQt(picture.match.note);
    if (StillACopy(picture.match.verdict) && (!link.best || BetterPicture(picture, *link.best)))
        link.best = picture;
    if (link.picturesWaiting > 0) {
        Pump();
        return;
    }
    // One copy or suspect picture decides StillCopied even when others could not be read.
    // Otherwise, with 5 pictures of which 3 were read, the reason reads 5张图片中有2张 followed by the
    // unreadable reason.
    if (link.best) {
        RecheckItem& item = link.item;
        item.match = link.best->match;
        item.pictureUrl = link.best->url;
        item.picture = link.best->thumbnail;
        item.ticked = link.best->match.verdict == Verdict::Copy;
        Conclude(index, RecheckOutcome::StillCopied, FromQt(link.best->match.note));
    } else if (link.picturesRead == link.pictures) {
        Conclude(index, RecheckOutcome::PicturesRemoved,
                 "页面上" + std::to_string(link.pictures) + "张图片都不是原图的盗用");
    } else if (link.picturesRead == 0) {
        // Pictures that cannot be read say nothing of whether they are copies.
        Conclude(index, RecheckOutcome::Unreachable, UnreadableReason(link.firstProblem));
    } else {
        Conclude(index, RecheckOutcome::Unreachable,
                 std::to_string(link.pictures) + "张图片中有" + std::to_string(link.pictures - link.picturesRead) + "张" +
                     UnreadableReason(link.firstProblem));
    }
    Pump();
}

void RecheckSearch::Conclude(int index, RecheckOutcome outcome, const std::string& reason)
{
    Link& link = LinkAt(index);
    link.item.outcome = outcome;
    link.item.reason = reason;
    link.done = true;
    ++checked_;
    host_.ItemRechecked(link.item);
    host_.Progress({checked_, int(filed_.size())});
}

void RecheckSearch::LaneDone(ReadingLane& lane)
{
    lane.busy = false;
    Pump();
}

// The marketplace wants a log-in: nothing more is loaded, the pictures already on their
// way are judged, and every link without an outcome is 未复查.
void RecheckSearch::StopOnLogIn()
{
    logInNeeded_ = true;
    host_.Status("需要登录：请先在浏览器里登录，然后重新复查");
    // Only busy lanes are cancelled; pictures already handed to the judge are still judged, and
    // the Pump below finishes once they are back.
    for (auto& lane : crew_.Readers())
        if (lane->busy)
            lane->Cancel(host_.Lanes().Pace());
    Pump();
}

void RecheckSearch::Finish(bool stopped)
{
    crew_.Cancel();
    running_ = false;
    // Only a stop on a log-in page marks the rest 未复查; a seller's Stop leaves them with no
    // outcome. LinkAt makes entries for links never looked at, and these are reported but not
    // counted in checked_.
    if (logInNeeded_ && !stopped)
        for (int index = 0; index < int(filed_.size()); ++index)
            if (Link& link = LinkAt(index); !link.done) {
                link.item.outcome = RecheckOutcome::NotChecked;
                link.item.reason = "需要登录";
                link.done = true;
                host_.ItemRechecked(link.item);
            }
    RecheckSummary summary;
    summary.stopped = stopped;
    summary.logInNeeded = logInNeeded_;
    for (const auto& [index, link] : links_)
        if (link.done)
            ++summary.counts[int(link.item.outcome)];
    host_.RecheckEnded(summary);
}
