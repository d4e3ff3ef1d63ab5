#include "find/FinderSearch.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QUrl>
#include <QWebEngineProfile>
#include <algorithm>

#include "base/TextCodec.h"
#include "browser/BrowserCookies.h"
#include "browser/BrowserPage.h"
#include "browser/BrowserView.h"
#include "browser/HtmlDocument.h"
#include "browser/PageDriver.h"
#include "find/ChooserHandOver.h"
#include "find/ItemPageReader.h"
#include "find/ListingReader.h"
#include "find/PageLoad.h"
#include "find/PictureFetcher.h"
#include "match/MatchEngine.h"

namespace {

constexpr int MostPages = 10;
// How often a wait for the search-by-picture page's results looks again.
constexpr int LookMs = 100;

// The search-by-picture page's upload button: its visible file input, else the first
// visible button or label whose words have "上传". One without an id gets one, so
// that the click finds it again as the user's click would.
const char* const UploadButtonScript =
    "function shown(e) {\n"
    "  var box = e.getBoundingClientRect(), style = getComputedStyle(e);\n"
    "  return box.width > 0 && box.height > 0 && style.visibility !== 'hidden' && style.display !== 'none';\n"
    "}\n"
    "var found = null, inputs = document.querySelectorAll('input[type=file]');\n"
    "for (var i = 0; i < inputs.length && !found; ++i) if (shown(inputs[i])) found = inputs[i];\n"
    "var buttons = document.querySelectorAll('button, label, [role=button], input[type=button], input[type=submit]');\n"
    "for (var i = 0; i < buttons.length && !found; ++i) {\n"
    "  var words = buttons[i].innerText || buttons[i].value || '';\n"
    "  if (words.indexOf('\\u4e0a\\u4f20') >= 0 && shown(buttons[i])) found = buttons[i];\n"
    "}\n"
    "if (!found) return '';\n"
    "if (!found.id) found.id = 'finder-upload-' + Math.random().toString(36).slice(2);\n"
    "return found.id;";

int Severity(Verdict verdict)
{
    switch (verdict) {
    case Verdict::Copy: return 3;
    case Verdict::Suspect: return 2;
    case Verdict::Unrelated: return 1;
    case Verdict::Unreadable: return 0;
    }
    return 0;
}

std::string Number(int n)
{
    return std::to_string(n);
}

} // namespace

std::string KeywordSearchUrl(const std::string& pattern, const std::string& words)
{
    const std::string encoded = QUrl::toPercentEncoding(QString::fromStdString(words).trimmed()).toStdString();
    std::string url = pattern;
    for (std::size_t at = url.find("{q}"); at != std::string::npos; at = url.find("{q}", at + encoded.size()))
        url.replace(at, 3, encoded);
    return url;
}

FinderSearch::FinderSearch(FinderHost& host, FinderLimits limits)
    : host_(host), limits_(std::move(limits)), pace_(limits_.pageGapMs)
{
    read_ = limits_.read;
    read_.cancelled = [this] { return stopped_; };
}

FinderSearch::~FinderSearch()
{
    Stop();
    Finish();
}

void FinderSearch::Run(const std::vector<QString>& originals, const FinderSources& sources,
                       const FinderSettings& settings, const FinderExclusions& exclusions)
{
    if (running_)
        return;
    running_ = true;
    stopped_ = false;
    candidates_.clear();
    itemPagesDue_.clear();
    progress_ = {};
    pace_.Restart();
    // Numbers compare as the link box compares them: full-width digits and leading zeros aside.
    ownItem_ = ItemNumberOfLink(exclusions.ownItem);
    exclusions_ = {};
    for (const std::string& number : exclusions.complained)
        exclusions_.complained.insert(ItemNumberOfLink(number));
    for (const std::string& number : exclusions.inBox)
        exclusions_.inBox.insert(ItemNumberOfLink(number));

    BrowserView& view = host_.Browser();
    receiver_ = std::make_unique<QObject>();
    engine_ = std::make_unique<MatchEngine>();
    QList<PictureInput> inputs;
    for (const QString& original : originals)
        inputs.append(PictureInput{original, std::nullopt});
    engine_->SetOriginals(inputs);
    fetcher_ = std::make_unique<PictureFetcher>(
        FetchLimits{limits_.fetchesAtOnce, limits_.pictureBytes, limits_.fetchMs, FetchLimits().thumbnailSide});
    QWebEngineProfile* profile = view.Page() ? view.Page()->profile() : nullptr;
    cookies_ = BrowserCookies::Of(profile);
    if (!cookies_) {
        ownCookies_ = std::make_unique<BrowserCookies>(profile);
        cookies_ = ownCookies_.get();
    }
    ReportProgress();

    const int pages = std::clamp(sources.pages, 1, MostPages);
    // The page the seller has open goes first: every other source navigates away from it.
    if (sources.currentPage && view.Page()) {
        host_.Status("正在读取浏览器里打开的网页");
        ReadListings(FromQt(view.Page()->url().toString()), pages, true);
    }
    if (!sources.keywords.empty() && !stopped_) {
        host_.Status("正在搜索关键词：" + sources.keywords);
        ReadListings(KeywordSearchUrl(settings.keywordUrl, sources.keywords), pages, false);
    }
    for (std::size_t k = 0; sources.imageSearch && k < originals.size() && !stopped_; ++k) {
        host_.Status("正在以图搜图：" + FromQt(QFileInfo(originals[k]).fileName()));
        if (SearchByPicture(originals[k], settings.imageUrl))
            ReadListings(FromQt(view.Page()->url().toString()), pages, true);
    }
    // The likely copies' item pages, as their listing pictures are judged.
    while (!stopped_) {
        if (!itemPagesDue_.empty()) {
            const std::string number = itemPagesDue_.front();
            itemPagesDue_.pop_front();
            ReadItemPage(number);
        } else if (progress_.picturesWaiting > 0) {
            pace_.Wait(1000);
        } else {
            break;
        }
    }

    const bool stopped = stopped_;
    Finish();
    int copies = 0, suspects = 0;
    for (const auto& [number, candidate] : candidates_) {
        copies += candidate.judged && candidate.item.match.verdict == Verdict::Copy;
        suspects += candidate.judged && candidate.item.match.verdict == Verdict::Suspect;
    }
    host_.Status(std::string(stopped ? "搜索已停止" : "搜索完毕") + "：看了" + Number(int(candidates_.size())) +
                 "个宝贝，盗图" + Number(copies) + "个，疑似" + Number(suspects) + "个");
    running_ = false;
}

void FinderSearch::Stop()
{
    if (!running_ || stopped_)
        return;
    stopped_ = true;
    if (fetcher_)
        fetcher_->Cancel();
    for (QFuture<MatchResult>& match : matches_)
        match.cancel();
    if (BrowserPage* page = host_.Browser().Page()) {
        if (page->ChooserWaiting())
            page->AnswerChooser({});
        if (page->LoadInProgress())
            page->triggerAction(QWebEnginePage::Stop);
    }
    pace_.Wake();
}

void FinderSearch::Finish()
{
    for (QFuture<MatchResult>& match : matches_)
        match.cancel();
    receiver_.reset();
    fetcher_.reset();
    engine_.reset();
    cookies_.clear();
    ownCookies_.reset();
    matches_.clear();
}

std::vector<FoundItem> FinderSearch::Items() const
{
    std::vector<FoundItem> items;
    for (const auto& [number, candidate] : candidates_)
        if (candidate.judged)
            items.push_back(candidate.item);
    std::stable_sort(items.begin(), items.end(), [](const FoundItem& a, const FoundItem& b) {
        if (a.match.similarity != b.match.similarity)
            return a.match.similarity > b.match.similarity;
        return Severity(a.match.verdict) > Severity(b.match.verdict);
    });
    return items;
}

void FinderSearch::ReadListings(std::string url, int pages, bool shownAlready)
{
    BrowserView& view = host_.Browser();
    for (int n = 0; n < pages && !url.empty() && !stopped_; ++n) {
        if (n > 0 || !shownAlready) {
            const std::string problem = Load(url);
            if (stopped_)
                return;
            if (!problem.empty()) {
                host_.Status("网页打开失败：" + problem + "（" + url + "）");
                return;
            }
        }
        host_.Status("正在读取第" + Number(n + 1) + "页的宝贝");
        const ListingPage page = ListingReader(DocumentRef(view.View()), read_).Read();
        if (stopped_ || !view.Page())
            return;
        const std::string here = FromQt(view.Page()->url().toString());
        ++progress_.pagesRead;
        for (const ListingItem& item : page.items)
            AddCandidate(item, here);
        ReportProgress();
        url = page.nextPage;
    }
}

bool FinderSearch::SearchByPicture(const QString& original, const std::string& pageUrl)
{
    const std::string problem = Load(pageUrl);
    if (stopped_)
        return false;
    if (!problem.empty()) {
        host_.Status("以图搜图的网页打开失败：" + problem);
        return false;
    }
    BrowserView& view = host_.Browser();
    QPointer<BrowserPage> page = view.Page();
    DocumentRef document(view.View());
    document.SetCallLimit(read_.scriptMs);
    const std::string button = document.CallText(UploadButtonScript);
    if (button.empty() || !page) {
        host_.Status("以图搜图的网页上没有找到上传按钮");
        return false;
    }
    PageDriver driver;
    driver.AttachToWindow(view.GetHandle());
    driver.SetScriptCallLimit(read_.scriptMs);
    ChooserHandOver handOver(page, limits_.chooserWaitMs);
    handOver.Expect(original);
    const int loadsBefore = page->LoadsStarted();
    driver.ClickButton(button, PageDriver::ById);
    // The page sends the picture and goes on to its results.
    QElapsedTimer clock;
    clock.start();
    const auto resultsShown = [&] { return page && page->LoadsStarted() > loadsBefore && !page->LoadInProgress(); };
    while (!stopped_ && page && !resultsShown() && clock.elapsed() < read_.loadMs)
        pace_.Wait(LookMs);
    const bool answered = handOver.Answered();
    if (stopped_ || !page)
        return false;
    pace_.LoadStarted();
    if (!answered) {
        host_.Status("以图搜图的网页没有打开选择图片的窗口");
        return false;
    }
    if (!resultsShown()) {
        host_.Status("以图搜图没有打开结果页");
        return false;
    }
    if (!page->LastLoadFailure().isEmpty()) {
        host_.Status("以图搜图的结果页打开失败：" + FromQt(page->LastLoadFailure()));
        return false;
    }
    return true;
}

void FinderSearch::ReadItemPage(const std::string& itemNumber)
{
    const auto found = candidates_.find(itemNumber);
    if (found == candidates_.end())
        return;
    const std::string link = found->second.item.link;
    host_.Status("正在查看宝贝 " + itemNumber + " 的全部图片");
    const std::string problem = Load(link);
    if (stopped_)
        return;
    if (!problem.empty()) {
        host_.Status("宝贝页打开失败：" + problem + "（" + link + "）");
        return;
    }
    BrowserView& view = host_.Browser();
    const std::vector<std::string> pictures = ItemPageReader(DocumentRef(view.View()), read_).Read();
    if (stopped_ || !view.Page())
        return;
    ++progress_.pagesRead;
    const std::string here = FromQt(view.Page()->url().toString());
    for (const std::string& picture : pictures)
        FetchAndMatch(itemNumber, picture, here);
    ReportProgress();
}

void FinderSearch::AddCandidate(const ListingItem& listed, const std::string& listingPage)
{
    if (listed.itemNumber.empty() || candidates_.count(listed.itemNumber))
        return;
    Candidate& candidate = candidates_[listed.itemNumber];
    candidate.item.itemNumber = listed.itemNumber;
    candidate.item.link = listed.link;
    candidate.item.title = listed.title;
    candidate.item.listingPage = listingPage;
    candidate.item.pictureUrl = listed.picture;
    candidate.item.mark = MarkOf(listed.itemNumber);
    candidate.listingPicture = listed.picture;
    progress_.itemsFound = int(candidates_.size());
    FetchAndMatch(listed.itemNumber, listed.picture, listingPage);
}

ItemMark FinderSearch::MarkOf(const std::string& itemNumber) const
{
    if (!ownItem_.empty() && itemNumber == ownItem_)
        return ItemMark::OwnItem;
    if (exclusions_.complained.count(itemNumber))
        return ItemMark::Complained;
    if (exclusions_.inBox.count(itemNumber))
        return ItemMark::InBox;
    return ItemMark::None;
}

void FinderSearch::FetchAndMatch(const std::string& itemNumber, const std::string& url, const std::string& referer)
{
    Candidate& candidate = candidates_[itemNumber];
    if (url.empty() || !candidate.pictures.insert(url).second || !fetcher_)
        return;
    ++progress_.picturesWaiting;
    fetcher_->Fetch(url, referer, cookies_ ? cookies_->HeaderFor(url) : std::string(), [this, itemNumber, url](const FetchedPicture& picture) {
        OnFetched(itemNumber, url, picture);
    });
}

void FinderSearch::OnFetched(const std::string& itemNumber, const std::string& url, const FetchedPicture& picture)
{
    if (stopped_ || !engine_)
        return;
    if (!picture.problem.empty()) {
        MatchResult unreadable;
        unreadable.verdict = Verdict::Unreadable;
        unreadable.note = ToQt(picture.problem);
        OnJudged(itemNumber, url, unreadable, {});
        return;
    }
    matches_.erase(std::remove_if(matches_.begin(), matches_.end(), [](const QFuture<MatchResult>& f) { return f.isFinished(); }),
                   matches_.end());
    const QFuture<MatchResult> match = engine_->Match({PictureInput{ToQt(url), picture.bytes}});
    matches_.push_back(match);
    auto* watcher = new QFutureWatcher<MatchResult>(receiver_.get());
    QObject::connect(watcher, &QFutureWatcherBase::finished, receiver_.get(),
                     [this, watcher, itemNumber, url, thumbnail = picture.thumbnail, bytes = picture.bytes] {
                         const QFuture<MatchResult> done = watcher->future();
                         watcher->deleteLater();
                         if (stopped_)
                             return;
                         MatchResult result;
                         if (done.resultCount() > 0) {
                             result = done.resultAt(0);
                         } else {
                             result.verdict = Verdict::Unreadable;
                             result.note = QStringLiteral("没有比对结果");
                         }
                         OnJudged(itemNumber, url, result, thumbnail, bytes);
                     });
    watcher->setFuture(match);
}

void FinderSearch::OnJudged(const std::string& itemNumber, const std::string& url, MatchResult result,
                            const QImage& thumbnail, const QByteArray& bytes)
{
    --progress_.picturesWaiting;
    ++progress_.picturesMatched;
    Candidate& candidate = candidates_[itemNumber];
    FoundItem& item = candidate.item;
    result.candidateName = ToQt(url);
    const bool readable = result.verdict != Verdict::Unreadable;
    // A picture that was read beats one that could not be; among those read the most
    // alike wins. The first reason a picture could not be read stays until one is read.
    bool better = !candidate.judged;
    if (candidate.judged && readable)
        better = !candidate.scored || result.similarity > item.match.similarity ||
                 (result.similarity == item.match.similarity && Severity(result.verdict) > Severity(item.match.verdict));
    if (better) {
        item.match = result;
        item.pictureUrl = url;
        item.picture = readable ? thumbnail : QImage();
        const bool evidence = result.verdict == Verdict::Copy || result.verdict == Verdict::Suspect;
        item.pictureBytes = evidence ? bytes : QByteArray();
        item.foundAt = QDateTime::currentDateTime();
    }
    candidate.judged = true;
    candidate.scored = candidate.scored || readable;
    item.ticked = item.match.verdict == Verdict::Copy && item.mark == ItemMark::None;
    if (url == candidate.listingPicture && !candidate.itemPageQueued &&
        (result.verdict == Verdict::Copy || result.verdict == Verdict::Suspect)) {
        candidate.itemPageQueued = true;
        itemPagesDue_.push_back(itemNumber);
    }
    host_.ItemFound(item);
    ReportProgress();
    pace_.Wake();
}

std::string FinderSearch::Load(const std::string& url)
{
    if (!pace_.NextLoad([this] { return stopped_; }))
        return "已停止";
    return LoadPage(host_.Browser(), url, read_);
}

void FinderSearch::ReportProgress()
{
    host_.Progress(progress_);
}
