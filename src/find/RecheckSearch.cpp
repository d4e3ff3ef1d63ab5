#include "find/RecheckSearch.h"

#include <QFileInfo>
#include <QFutureWatcher>
#include <QWebEngineProfile>
#include <algorithm>

#include "base/TextCodec.h"
#include "browser/BrowserCookies.h"
#include "browser/BrowserPage.h"
#include "browser/BrowserView.h"
#include "browser/HtmlDocument.h"
#include "find/ItemPageReader.h"
#include "find/PageLoad.h"
#include "images/EvidenceFile.h"
#include "match/MatchEngine.h"

namespace {

// 盗图 outranks 疑似, then the higher similarity.
bool Stronger(const MatchResult& a, const MatchResult& b)
{
    if (a.verdict != b.verdict)
        return a.verdict == Verdict::Copy;
    return a.similarity > b.similarity;
}

bool StillACopy(Verdict verdict)
{
    return verdict == Verdict::Copy || verdict == Verdict::Suspect;
}

} // namespace

RecheckSearch::RecheckSearch(RecheckHost& host, RecheckLimits limits)
    : host_(host), limits_(std::move(limits)), pace_(limits_.pageGapMs)
{
    read_ = limits_.read;
    read_.cancelled = [this] { return stopped_; };
}

RecheckSearch::~RecheckSearch()
{
    Stop();
    Finish();
}

void RecheckSearch::Run(const std::vector<QString>& originals, const std::vector<FiledComplaint>& filed,
                        const QString& evidenceFolder)
{
    if (running_)
        return;
    running_ = true;
    stopped_ = false;
    items_.clear();
    originals_ = originals;
    evidenceFolder_ = evidenceFolder;
    pace_.Restart();
    receiver_ = std::make_unique<QObject>();
    fetcher_ = std::make_unique<PictureFetcher>(limits_.fetch);
    BrowserView& view = host_.Browser();
    QWebEngineProfile* profile = view.Page() ? view.Page()->profile() : nullptr;
    cookies_ = BrowserCookies::Of(profile);
    if (!cookies_) {
        ownCookies_ = std::make_unique<BrowserCookies>(profile);
        cookies_ = ownCookies_.get();
    }

    const int total = int(filed.size());
    host_.Progress({0, total});
    for (const FiledComplaint& complaint : filed) {
        if (stopped_)
            break;
        host_.Status("正在复查 " + complaint.link);
        RecheckItem item;
        item.complaint = complaint;
        if (!Check(complaint, item))
            break;
        items_.push_back(item);
        host_.ItemRechecked(item);
        host_.Progress({int(items_.size()), total});
    }

    const bool stopped = stopped_;
    Finish();
    int counts[4] = {};
    for (const RecheckItem& item : items_)
        ++counts[int(item.outcome)];
    host_.Status(std::string(stopped ? "复查已停止" : "复查完毕") + "：看了" + std::to_string(items_.size()) + "个链接，" +
                 "仍在盗用" + std::to_string(counts[int(RecheckOutcome::StillCopied)]) + "个，已删图" +
                 std::to_string(counts[int(RecheckOutcome::PicturesRemoved)]) + "个，已下架" +
                 std::to_string(counts[int(RecheckOutcome::Gone)]) + "个，无法打开" +
                 std::to_string(counts[int(RecheckOutcome::Unreachable)]) + "个");
    running_ = false;
}

void RecheckSearch::Stop()
{
    if (!running_ || stopped_)
        return;
    stopped_ = true;
    if (fetcher_)
        fetcher_->Cancel();
    for (QFuture<MatchResult>& match : matches_)
        match.cancel();
    if (BrowserPage* page = host_.Browser().Page(); page && page->LoadInProgress())
        page->triggerAction(QWebEnginePage::Stop);
    pace_.Wake();
}

void RecheckSearch::Finish()
{
    for (QFuture<MatchResult>& match : matches_)
        match.cancel();
    receiver_.reset();
    fetcher_.reset();
    engines_.clear();
    cookies_.clear();
    ownCookies_.reset();
    matches_.clear();
}

bool RecheckSearch::Check(const FiledComplaint& complaint, RecheckItem& item)
{
    BrowserView& view = host_.Browser();
    std::string problem;
    // A failure that comes and goes (a dropped connection, a time-out, a server error)
    // gets a second try; an HTTP error the marketplace means (404, 410, ...) says the
    // item is gone.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (attempt > 0)
            host_.Status("网页打开失败，重试一次：" + problem + "（" + complaint.link + "）");
        if (!pace_.NextLoad([this] { return stopped_; }))
            return false;
        problem = LoadPage(view, complaint.link, read_);
        if (stopped_)
            return false;
        if (problem.empty())
            break;
        const BrowserPage* page = view.Page();
        if (problem.rfind("HTTP ", 0) == 0 && page && !page->LastLoadFailurePasses()) {
            item.outcome = RecheckOutcome::Gone;
            item.reason = problem;
            return true;
        }
    }
    if (!problem.empty()) {
        item.outcome = RecheckOutcome::Unreachable;
        item.reason = problem;
        return true;
    }
    // A page that says the item is gone shows no item pictures, whatever its words.
    const std::vector<std::string> pictures = ItemPageReader(DocumentRef(view.View()), read_).Read();
    if (stopped_ || !view.Page())
        return false;
    if (pictures.empty()) {
        item.outcome = RecheckOutcome::Gone;
        item.reason = "页面上没有宝贝图片";
        return true;
    }
    Judge(item, pictures, FromQt(view.Page()->url().toString()));
    return !stopped_;
}

void RecheckSearch::Judge(RecheckItem& item, const std::vector<std::string>& pictures, const std::string& page)
{
    MatchEngine& engine = EngineFor(item.complaint.itemNumber);
    judged_.clear();
    waitingPictures_ = int(pictures.size());
    for (const std::string& url : pictures) {
        fetcher_->Fetch(url, page, cookies_ ? cookies_->HeaderFor(url) : std::string(),
                        [this, &engine, url](const FetchedPicture& picture) {
                            if (stopped_)
                                return;
                            if (!picture.problem.empty()) {
                                MatchResult unreadable;
                                unreadable.verdict = Verdict::Unreadable;
                                unreadable.note = ToQt(picture.problem);
                                judged_.push_back({url, unreadable, {}});
                                --waitingPictures_;
                                pace_.Wake();
                                return;
                            }
                            const QFuture<MatchResult> match = engine.Match({PictureInput{ToQt(url), picture.bytes}});
                            matches_.push_back(match);
                            auto* watcher = new QFutureWatcher<MatchResult>(receiver_.get());
                            QObject::connect(watcher, &QFutureWatcherBase::finished, receiver_.get(),
                                             [this, watcher, url, thumbnail = picture.thumbnail] {
                                                 const QFuture<MatchResult> done = watcher->future();
                                                 watcher->deleteLater();
                                                 if (stopped_)
                                                     return;
                                                 MatchResult result;
                                                 result.verdict = Verdict::Unreadable;
                                                 if (done.resultCount() > 0)
                                                     result = done.resultAt(0);
                                                 judged_.push_back({url, result, thumbnail});
                                                 --waitingPictures_;
                                                 pace_.Wake();
                                             });
                            watcher->setFuture(match);
                        });
    }
    while (!stopped_ && waitingPictures_ > 0)
        pace_.Wait(1000);
    matches_.clear();
    if (stopped_)
        return;

    const Judged* best = nullptr;
    int read = 0;
    for (const Judged& picture : judged_) {
        read += picture.match.verdict != Verdict::Unreadable;
        if (StillACopy(picture.match.verdict) && (!best || Stronger(picture.match, best->match)))
            best = &picture;
    }
    if (best) {
        item.outcome = RecheckOutcome::StillCopied;
        item.match = best->match;
        item.pictureUrl = best->url;
        item.picture = best->thumbnail;
        item.ticked = best->match.verdict == Verdict::Copy;
        item.reason = FromQt(best->match.note);
        return;
    }
    item.outcome = RecheckOutcome::PicturesRemoved;
    item.reason = read > 0 ? "页面上" + std::to_string(pictures.size()) + "张图片都不是原图的盗用"
                           : "页面上的图片都读不出来：" + FromQt(judged_.empty() ? QString() : judged_[0].match.note);
}

// The seller's originals, and the one the item's evidence picture was made from.
MatchEngine& RecheckSearch::EngineFor(const std::string& itemNumber)
{
    QString extra;
    if (!itemNumber.empty() && !evidenceFolder_.isEmpty()) {
        const QString original = EvidenceOriginal(QFileInfo(evidenceFolder_).path(), itemNumber);
        if (!original.isEmpty() && QFileInfo(original).isFile() &&
            std::find(originals_.begin(), originals_.end(), original) == originals_.end())
            extra = original;
    }
    std::unique_ptr<MatchEngine>& engine = engines_[extra];
    if (!engine) {
        engine = std::make_unique<MatchEngine>();
        QList<PictureInput> inputs;
        for (const QString& original : originals_)
            inputs.append(PictureInput{original, std::nullopt});
        if (!extra.isEmpty())
            inputs.append(PictureInput{extra, std::nullopt});
        engine->SetOriginals(inputs);
    }
    return *engine;
}

