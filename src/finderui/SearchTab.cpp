/*
 * Runs the finder's search tab, which reads the complaint history first and then searches. Go
 * clears the last run and reads the history through a HistoryReader on the last browse lane; its
 * callback passes the complained numbers to BeginSearch, which starts the FinderSearch with those
 * and other exclusions. The search then calls back through the FinderHost overrides. ItemFound
 * updates the model and records settled likely copies in the case book, Progress drives the work
 * line, and SearchEnded saves the finds, ends the frame's work and hands the summary to a one-shot
 * listener. Ticked rows go through the frame's hand-over, whose late callback is guarded by
 * alive_.
 */
#include "finderui/SearchTab.h"

#include <QCheckBox>
#include <QDateTime>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <utility>

#include "base/ItemNumbers.h"
#include "base/ProgramInfo.h"
#include "base/ProgramSettings.h"
#include "base/TextCodec.h"
#include "base/TextSplit.h"
#include "browser/BrowserPage.h"
#include "browser/BrowserView.h"
#include "find/BrowseLanes.h"
#include "cases/CaseBook.h"
#include "find/FinderBounds.h"
#include "find/FindsFile.h"
#include "find/LinkBox.h"
#include "finderui/EvidenceDialog.h"
#include "finderui/FinderFrame.h"
#include "finderui/FoundItemsModel.h"
#include "finderui/ResultTable.h"
#include "finderui/WorkLine.h"
#include "find/WatchKeeper.h"
#include "images/EvidenceFile.h"
#include "match/MatchCache.h"

namespace {

constexpr int IconSide = ResultIconSide;

// Each button's label doubles as its accessible name, so accessibility tools can find it by its
// text.
QPushButton* Button(const char* text, QWidget* parent)
{
    auto* button = new QPushButton(QString::fromUtf8(text), parent);
    button->setAccessibleName(button->text());
    return button;
}

// The order of checks decides the wording: stopped, then login needed, then nothing read, then
// done. Marked items are mentioned only when there are some.
std::string Summary(const FinderSummary& summary)
{
    std::string counts =
        "盗图 " + std::to_string(summary.verdicts.copies) + " 个，疑似 " + std::to_string(summary.verdicts.suspects) + " 个";
    if (summary.verdicts.marked > 0)
        counts += "（另有 " + std::to_string(summary.verdicts.marked) + " 个是自己的商品、已投诉、已在列表中或授权店铺的，不算在内）";
    if (summary.stopped)
        return "查找已停止：" + counts;
    if (summary.logInNeeded)
        return "查找没有完成：网页要求登录，请先在浏览器里登录；" + counts;
    // Zero items alone still counts as finished; the run is called incomplete only when an upload
    // or source failure was also recorded.
    if (summary.items == 0 && (!summary.uploadFailures.empty() || !summary.sourceFailures.empty()))
        return "查找没有完成：一个宝贝也没有读到";
    return "查找完毕：" + counts;
}


// What was ticked but did not go: still being looked at, or its shop not to be filed
// against (or not known while the seller has shops that are not).
std::string Left(std::size_t unsettled, std::size_t refused)
{
    // Returns an empty string when both counts are zero. Each part starts with its own separator,
    // so callers can append the result without checking.
    std::string line;
    if (unsettled > 0)
        line += "；还在查看的 " + std::to_string(unsettled) + " 个等查看完再加入";
    if (refused > 0)
        line += "；店铺不能投诉或还不知道的 " + std::to_string(refused) + " 个没有加入";
    return line;
}

FinderLimits SearchLimits(const FinderFrame& frame)
{
    // Only the match cache folder is set here; the other fields keep FinderLimits' default
    // initialisation.
    FinderLimits limits;
    limits.matchCache = MatchCacheFolder(frame.Context().dataDirectory);
    return limits;
}

} // namespace

// search_ gets this tab as its host, so the FinderHost overrides receive its callbacks. Build runs
// here, so every control pointer is set once construction ends.
SearchTab::SearchTab(FinderFrame& frame) : frame_(frame), search_(*this, SearchLimits(frame))
{
    Build();
}

SearchTab::~SearchTab()
{
    // The box deletes itself on close (WA_DeleteOnClose), and the QPointer then turns null, so
    // only a box that is still open is deleted here.
    if (longSearchBox_)
        delete longSearchBox_;
}

QWidget* SearchTab::Page() const
{
    return page_;
}

QTableView* SearchTab::Table() const
{
    return table_;
}

QString SearchTab::StatusText() const
{
    return line_->StatusText();
}

QString SearchTab::ProgressText() const
{
    return line_->ProgressText();
}

QMessageBox* SearchTab::LongSearchBox() const
{
    return longSearchBox_;
}

BrowseLanes& SearchTab::Lanes()
{
    return frame_.Lanes();
}

bool SearchTab::Running() const
{
    // Also true during the history read, a stage that search_ does not know about.
    return readingHistory_ || search_.Running();
}

void SearchTab::Build()
{
    page_ = new QWidget;
    auto* column = new QVBoxLayout(page_);
    auto* sources = new QHBoxLayout;
    auto* keywordsLabel = new QLabel(QStringLiteral("搜索词"), page_);
    keywords_ = new QLineEdit(page_);
    keywords_->setAccessibleName(QStringLiteral("搜索词"));
    keywordsLabel->setBuddy(keywords_);
    imageSearch_ = new QCheckBox(QStringLiteral("以图搜索"), page_);
    imageSearch_->setAccessibleName(imageSearch_->text());
    currentPage_ = new QCheckBox(QStringLiteral("扫描当前网页"), page_);
    currentPage_->setAccessibleName(currentPage_->text());
    auto* pagesLabel = new QLabel(QStringLiteral("页数"), page_);
    pages_ = new QSpinBox(page_);
    pages_->setRange(FewestSearchPages, MostSearchPages);
    // The range is set first, so a stored page count outside it is clamped by the spin box.
    pages_->setValue(ProgramSettings(frame_.Context().configPath).FindPages());
    pages_->setAccessibleName(QStringLiteral("页数"));
    pagesLabel->setBuddy(pages_);
    start_ = Button("开始查找", page_);
    sources->addWidget(keywordsLabel);
    sources->addWidget(keywords_, 1);
    sources->addWidget(imageSearch_);
    sources->addWidget(currentPage_);
    sources->addWidget(pagesLabel);
    sources->addWidget(pages_);
    sources->addWidget(start_);
    column->addLayout(sources);

    // The table shows order_, a proxy over model_. View rows must therefore be mapped through
    // mapToSource before they index the model.
    model_ = new FoundItemsModel([this](const QString& path) { return frame_.OriginalIcon(path); }, page_);
    order_ = new FoundItemsOrder(model_, page_);
    table_ = MakeResultTable(page_, QStringLiteral("查找结果"), order_);
    // The Title column gets the space left over; the widths asked for here add up, with the header
    // hints, to the total that TableWidth reports.
    FitColumns(table_,
               {{FoundItemsModel::Tick, 84},
                {FoundItemsModel::Candidate, IconSide + 12},
                {FoundItemsModel::Original, IconSide + 12},
                {FoundItemsModel::Conclusion, 100},
                {FoundItemsModel::Link, 150},
                {FoundItemsModel::Title, 90},
                {FoundItemsModel::Evidence, 56}},
               FoundItemsModel::Title);
    column->addWidget(table_, 1);
    // Index widgets belong to view cells, so rows inserted into the proxy need their evidence
    // buttons made.
    QObject::connect(order_, &QAbstractItemModel::rowsInserted, page_, [this] { ShowEvidenceButtons(); });

    auto* row = new QHBoxLayout;
    open_ = Button("打开", page_);
    QPushButton* add = Button("加入投诉列表", page_);
    QPushButton* save = Button("导出", page_);
    QPushButton* watch = Button("保存为监控", page_);
    watch->setToolTip(QStringLiteral("按现在的搜索词、以图搜索或当前网页定时自动查找"));
    row->addWidget(open_);
    row->addWidget(add);
    row->addWidget(save);
    row->addWidget(watch);
    // The tab owns the WorkLine; its bar sits in the button row and its label sits below.
    line_ = std::make_unique<WorkLine>(page_);
    row->addWidget(line_->Bar(), 1);
    column->addLayout(row);
    column->addWidget(line_->Label());

    QObject::connect(start_, &QPushButton::clicked, page_, [this] { Start(); });
    QObject::connect(open_, &QPushButton::clicked, page_, [this] { OpenSelected(); });
    QObject::connect(add, &QPushButton::clicked, page_, [this] { AddTickedToLinkBox(); });
    QObject::connect(save, &QPushButton::clicked, page_, [this] { Export(); });
    QObject::connect(watch, &QPushButton::clicked, page_, [this] { SaveAsWatch(); });
}

void SearchTab::SetWorking(bool working)
{
    // Only the source controls, Start and Open are switched; Add, Export and the watch button stay
    // usable during a run. Null QPointers are skipped, which covers controls already destroyed.
    for (QWidget* control : std::initializer_list<QWidget*>{keywords_, imageSearch_, currentPage_, pages_, start_, open_})
        if (control)
            control->setEnabled(!working);
}

FinderSources SearchTab::Sources() const
{
    FinderSources sources;
    // The text is trimmed, so keywords made only of spaces count as no keywords.
    sources.keywords = FromQt(keywords_->text().trimmed());
    sources.imageSearch = imageSearch_->isChecked();
    sources.currentPage = currentPage_->isChecked();
    sources.pages = pages_->value();
    return sources;
}

void SearchTab::Start()
{
    // Passing true asks before a long search by picture.
    StartWith(frame_.Originals(), Sources(), true);
}

bool SearchTab::StartWith(const std::vector<QString>& originals, const FinderSources& sources, bool ask)
{
    // Nothing starts while the frame has any work under way.
    if (frame_.Working())
        return false;
    if (originals.empty()) {
        Status("请先添加原图");
        return false;
    }
    // pageUrl counts as a source even though Sources() leaves it unset, so a caller can start a
    // search from a page alone.
    if (sources.keywords.empty() && sources.pageUrl.empty() && !sources.imageSearch && !sources.currentPage) {
        Status("请填写搜索词，或勾选“以图搜索”或“扫描当前网页”");
        return false;
    }
    // The sources and originals are stored before any question, so the question box's callback and
    // Go read the same values.
    sources_ = sources;
    originals_ = originals;
    // Each original searched by picture takes seconds: above a hundred, the seller hears
    // how long it will be and may search with fewer.
    const int pictureSearches = sources_.imageSearch ? int(originals.size()) : 0;
    // For example, 250 originals with picture search is more than 100, so the seller is asked. At
    // 6 seconds each, the box quotes a duration of 1500 seconds.
    if (ask && pictureSearches > AskAbovePictureSearches) {
        // A question still open from an earlier Start is replaced, not stacked.
        if (longSearchBox_)
            delete longSearchBox_;
        const QString all = WorkProgress::Count(pictureSearches);
        longSearchBox_ = new QMessageBox(
            QMessageBox::Question, QStringLiteral("以图搜图"),
            QStringLiteral("以图搜图要用 %1 张原图一张一张地搜，每张约 %2 秒，%3。\n先只搜前 %4 张吗？")
                .arg(all)
                .arg(SecondsPerPictureSearch)
                .arg(QStringLiteral("共约 ") + WorkProgress::Duration(qint64(pictureSearches) * SecondsPerPictureSearch))
                .arg(AskAbovePictureSearches),
            QMessageBox::NoButton, frame_.Window());
        longSearchBox_->setAccessibleName(QStringLiteral("以图搜图"));
        QPushButton* fewer = longSearchBox_->addButton(QStringLiteral("只搜前 %1 张").arg(AskAbovePictureSearches),
                                                       QMessageBox::AcceptRole);
        QPushButton* every = longSearchBox_->addButton(QStringLiteral("全部 %1 张").arg(all), QMessageBox::YesRole);
        QPushButton* cancel = longSearchBox_->addButton(QStringLiteral("取消"), QMessageBox::RejectRole);
        for (QPushButton* button : {fewer, every, cancel})
            button->setAccessibleName(button->text());
        longSearchBox_->setDefaultButton(fewer);
        longSearchBox_->setAttribute(Qt::WA_DeleteOnClose);
        // Not modal to the program: a run goes on while the seller thinks.
        QObject::connect(longSearchBox_, &QMessageBox::buttonClicked, page_, [this, fewer, every](QAbstractButton* clicked) {
            // This check runs again because other work may have begun while the box was open.
            // Fewer caps the search at 100 pictures, Every leaves it uncapped, and any other
            // button ends without a search.
            if (frame_.Working())
                return;
            if (clicked == fewer)
                sources_.imageSearchMost = AskAbovePictureSearches;
            else if (clicked != every) {
                Status("以图搜图没有开始");
                return;
            }
            Go();
        });
        // open() returns at once, so true here means the question is showing, not that the search
        // began.
        longSearchBox_->open();
        return true;
    }
    Go();
    return true;
}

void SearchTab::Go()
{
    // Every piece of per-run state is reset: rows, recorded strengths, summary, history problem
    // and both progress counters.
    model_->Clear();
    recorded_.clear();
    lastSummary_ = {};
    historyProblem_.clear();
    preparing_ = {};
    searchingByPicture_ = {};
    frame_.WorkStarted();
    readingHistory_ = true;
    const std::size_t originals = originals_.size();
    // The logged count mirrors the cap. With 250 originals and Fewer chosen, min(100, 250) gives
    // 100; with 40 originals it gives 40.
    const int pictureSearches = !sources_.imageSearch ? 0
                                : sources_.imageSearchMost > 0 ? std::min<int>(sources_.imageSearchMost, int(originals))
                                                               : int(originals);
    std::string started = "查找开始：原图 " + std::to_string(originals) + " 张";
    if (!sources_.keywords.empty())
        started += "，搜索词“" + sources_.keywords + "”（" + std::to_string(sources_.pages) + " 页）";
    if (sources_.imageSearch)
        started += "，以图搜图 " + std::to_string(pictureSearches) + " 张";
    if (sources_.currentPage)
        started += "，扫描当前网页";
    frame_.Log(started);
    Status("正在读取投诉记录");
    // The history read is shown as a single step, which the callback completes.
    line_->Begin(QStringLiteral("读取投诉记录"), 1);
    // Read beside the page the seller has open, which may be a source of its own.
    BrowseLanes& lanes = frame_.Lanes();
    // A new reader replaces the last one on each run.
    history_ = std::make_unique<HistoryReader>(lanes.View(lanes.Count() - 1), lanes.Pace(), ReadLimits{});
    const ProgramSettings settings(frame_.Context().configPath);
    history_->Read(settings.ServiceUrl(HistoryPagePath), [this](const ItemNumberSet& items, const std::string& problem) {
        // readingHistory_ is cleared first, so Running() passes to search_. A failed read does not
        // block the search: it goes on with whatever numbers came back, and the problem is kept
        // for the end line.
        readingHistory_ = false;
        line_->Update(1, 1);
        if (!problem.empty()) {
            historyProblem_ = "投诉记录读不到：" + problem;
            Status(historyProblem_);
        }
        BeginSearch(items);
    });
}

int SearchTab::SaveAsWatch()
{
    WatchKeeper* keeper = frame_.Context().watches;
    if (!keeper) {
        Status("没有案件记录，监控不能保存");
        return 0;
    }
    const FinderSources sources = Sources();
    std::vector<Watch> watches;
    // One Watch is reused for each kind: pages is shared, and keywords are cleared for kinds other
    // than keywords.
    Watch watch;
    watch.pages = sources.pages;
    if (!sources.keywords.empty()) {
        watch.kind = WatchKind::Keywords;
        watch.keywords = ToQt(sources.keywords);
        watches.push_back(watch);
    }
    if (sources.imageSearch) {
        watch.kind = WatchKind::Pictures;
        watch.keywords.clear();
        watches.push_back(watch);
    }
    if (sources.currentPage) {
        // The current page is lane 0's page. If its URL is invalid, it is skipped, so ticking only
        // Current Page on a blank page ends in the prompt below.
        const BrowserView& view = frame_.Lanes().View(0);
        if (view.Page() && view.Page()->url().isValid()) {
            watch.kind = WatchKind::Page;
            watch.keywords.clear();
            watch.url = view.Page()->url().toString();
            watches.push_back(watch);
        }
    }
    if (watches.empty()) {
        Status("请填写搜索词，或勾选“以图搜索”或“扫描当前网页”，再保存为监控");
        return 0;
    }
    QStringList names;
    // Only the watches that keeper->Add accepts are named and counted.
    for (const Watch& made : watches)
        if (keeper->Add(made))
            names << WatchTitle(made);
    Status("已保存为监控（每天一次，可在“监控”里修改）：" + FromQt(names.join(QStringLiteral("、"))));
    return int(names.size());
}

void SearchTab::BeginSearch(const ItemNumberSet& complained)
{
    const ProgramSettings settings(frame_.Context().configPath);
    FinderSettings where;
    where.keywordUrl = settings.FindKeywordUrl();
    where.imageUrl = settings.FindImageUrl();
    FinderExclusions exclusions;
    // Exclusions cover the seller's own item, complained items, items whose links are already in
    // the link box (one per CRLF line, skipping lines that give no item number), and the frame's
    // rules.
    exclusions.ownItem = frame_.MyLink();
    exclusions.complained = complained;
    if (frame_.Context().linkBoxText)
        for (const std::string& line : SplitCrLf(frame_.Context().linkBoxText()))
            if (const std::string number = ItemNumberOfLink(line); !number.empty())
                exclusions.inBox.insert(number);
    exclusions.rules = frame_.Rules();
    // The own link is captured by value, so the callback does not depend on `exclusions` staying
    // alive.
    exclusions.ownShopRead = [this, ownLink = exclusions.ownItem](const SellerShop& shop) {
        frame_.OwnShopRead(ownLink, shop);
    };
    search_.Start(originals_, sources_, where, exclusions);
}

void SearchTab::Stop()
{
    // During the history stage search_ has not started, so the tab cancels the reader and ends the
    // run itself with a stopped summary.
    if (readingHistory_) {
        history_->Cancel();
        readingHistory_ = false;
        FinderSummary stopped;
        stopped.stopped = true;
        SearchEnded(stopped);
        return;
    }
    search_.Stop();
}

void SearchTab::OpenSelected()
{
    if (frame_.Working() || !table_)
        return;
    const QModelIndex selected = table_->currentIndex();
    if (!selected.isValid())
        return;
    // View rows follow the proxy's order, so the selection is mapped to its model row first.
    const QModelIndex row = order_->mapToSource(selected);
    frame_.Lanes().View(0).Navigate(model_->Item(row.row()).link);
}

int SearchTab::AddTickedToLinkBox()
{
    // During a search only what it has settled goes: a pending item page may still tell a
    // shop that is not to be filed against, or a better picture for the evidence.
    std::vector<FoundItem> ticked = model_->Ticked();
    // For example, 10 ticked with 3 unsettled during a run gives 7 offered and unsettled = 3. When
    // no search is running, unsettled is 0.
    const std::size_t before = ticked.size();
    if (search_.Running())
        std::erase_if(ticked, [](const FoundItem& item) { return !item.settled; });
    const std::size_t unsettled = before - ticked.size();
    std::vector<OfferedLink> offered;
    std::vector<const SellerShop*> shops;
    for (const FoundItem& item : ticked) {
        offered.push_back({item.itemNumber, item.link});
        // These pointers point into `ticked`, which is not resized afterwards, so they stay valid
        // through the calls below.
        shops.push_back(&item.shop);
    }
    // Asked before the hand-over changes the box.
    const std::string whyNone = before == 0 ? std::string("没有勾选的链接") : frame_.HandOver().WhyNoneAdded(offered, shops);
    std::vector<std::size_t> refused;
    // Returns the indices that were added and fills `refused`. The callback runs once the evidence
    // pictures have been saved.
    const std::vector<std::size_t> added = frame_.HandOver().AddFound(
        ticked, frame_.MyLink(),
        [this, alive = QPointer<QObject>(&alive_), unsettled, whyNone](std::size_t count, const EvidenceSaving& saving) {
            if (!alive)
                return; // the window has closed meanwhile
            // Each saved item's evidence path is recorded in the case book, when there is one.
            if (CaseBook* book = frame_.Book())
                for (const std::string& item : saving.savedItems)
                    book->EvidenceSaved(item, EvidencePath(frame_.Context().dataDirectory, item));
            // Refusals were already reported when the links were handed over, so this report
            // passes 0 for them.
            Status(LinkHandOver::Report(count, &saving) + Left(unsettled, 0) +
                   (count == 0 && !whyNone.empty() ? "（" + whyNone + "）" : std::string()));
            ShowEvidenceButtons();
        },
        &refused);
    frame_.Log("查找结果加入投诉列表：勾选 " + std::to_string(before) + " 个，加入 " + std::to_string(added.size()) +
               " 个" + (added.empty() && !whyNone.empty() ? "（" + whyNone + "）" : std::string()));
    // The immediate status says either that saving is under way or, when nothing was added, what
    // was left out.
    if (!added.empty())
        Status("正在保存 " + std::to_string(added.size()) + " 个链接的证据图片，保存后加入投诉列表" +
               Left(unsettled, refused.size()));
    else if (unsettled + refused.size() > 0)
        Status(LinkHandOver::Report(0, nullptr) + Left(unsettled, refused.size()));
    return int(added.size());
}

QString SearchTab::Export()
{
    QString problem;
    // Upload failures come from the last search's summary; Go clears it, so before a run has ended
    // the list is empty.
    const QString path = SaveFinds(frame_.Context().dataDirectory, model_->Items(), QDateTime::currentDateTime(), &problem,
                                   lastSummary_.uploadFailures);
    if (path.isEmpty())
        Status("查找结果没有保存：" + FromQt(problem));
    else
        Status("查找结果已保存：" + FromQt(path));
    return path;
}

void SearchTab::OriginalIconReady(const QString& path)
{
    model_->OriginalIconReady(path);
}

void SearchTab::ItemFound(const FoundItem& item)
{
    // One item can arrive several times as the search learns more; the model updates its row, and
    // Record decides whether it is written again.
    model_->Update(item);
    Record(item);
}

// A likely copy goes into the case book once what the search says of it stands (its
// pictures judged, its item page read where one is), and again should another listing
// show it with a better picture or its shop.
void SearchTab::Record(const FoundItem& item)
{
    CaseBook* book = frame_.Book();
    if (!book || !item.settled || (item.match.verdict != Verdict::Copy && item.match.verdict != Verdict::Suspect))
        return;
    // The seller's own listings are no copies: never a case.
    if (item.mark == ItemMark::OwnItem || item.mark == ItemMark::OwnShop)
        return;
    // The tuple compares left to right: known shop, then verdict rank, then similarity. For
    // example, after (false, r, 90), a find of (true, r, 70) is written, because a known shop
    // ranks first; the same (true, r, 70) again is skipped.
    const std::tuple<bool, int, int> strength{item.shop.Known(), VerdictRank(item.match.verdict), item.match.similarity};
    const auto known = recorded_.find(item.itemNumber);
    if (known != recorded_.end() && known->second >= strength)
        return;
    recorded_[item.itemNumber] = strength;
    // The listener hears of the item before the case book gets it.
    if (listener_.recording)
        listener_.recording(item);
    FoundEvent found;
    found.itemNumber = item.itemNumber;
    found.link = item.link;
    found.title = item.title;
    found.shop = ShopRef{item.shop.id, item.shop.link, item.shop.name};
    found.similarity = item.match.similarity;
    found.verdict = VerdictText(item.match.verdict);
    // A find without a valid time is stamped with the current time.
    found.when = item.foundAt.isValid() ? item.foundAt : QDateTime::currentDateTime();
    book->Found(found);
}

void SearchTab::Progress(const FinderProgress& progress)
{
    // The long parts have a known end and show their count with the time left: first the
    // preparation of the originals, then the search by picture; the rest shows pages and
    // pictures as they come.
    const auto counted = [this](WorkProgress& work, const QString& label, int done, int total) {
        // Each counter begins with its label on first use; Go reset both counters.
        if (!work.Active())
            work.Begin(label, total);
        work.Update(done, total);
        line_->Show(work.Done(), work.Total(), work.Text());
    };
    // Stages are chosen in order. For example, 5 of 20 originals prepared shows preparation; 20 of
    // 20 prepared with 30 of 100 picture searches shows the picture search; after that, the
    // pages-and-pictures line is shown.
    if (progress.originalsTotal > 0 && progress.originalsPrepared < progress.originalsTotal) {
        counted(preparing_, QStringLiteral("准备原图"), progress.originalsPrepared, progress.originalsTotal);
        return;
    }
    if (progress.pictureSearchTotal > 0 && progress.pictureSearches < progress.pictureSearchTotal) {
        counted(searchingByPicture_, QStringLiteral("以图搜图"), progress.pictureSearches, progress.pictureSearchTotal);
        return;
    }
    // The bar's end includes the pictures still waiting, so it can move back as pages add more
    // pictures.
    const int total = progress.picturesMatched + progress.picturesWaiting;
    QString text = QStringLiteral("页面 %1 · 图片 %2 / %3")
                       .arg(WorkProgress::Count(progress.pagesRead), WorkProgress::Count(progress.picturesMatched),
                            WorkProgress::Count(total));
    if (progress.pictureSearchTotal > 0)
        text = QStringLiteral("以图搜图 %1 / %1 · ").arg(WorkProgress::Count(progress.pictureSearchTotal)) + text;
    line_->Show(progress.picturesMatched, total, text);
}

void SearchTab::Status(const std::string& line)
{
    // Each status goes both to the tab's own line and to the frame.
    line_->Status(ToQt(line));
    frame_.ShowStatus(line);
}

void SearchTab::SearchEnded(const FinderSummary& summary)
{
    lastSummary_ = summary;
    std::string line = Summary(summary);
    // At most three failures are named by file name. For example, 5 failures give three names
    // followed by the total of 5.
    for (std::size_t k = 0; k < summary.uploadFailures.size() && k < 3; ++k)
        line += "；没能上传图片：" + FromQt(QFileInfo(summary.uploadFailures[k].first).fileName()) + "（" +
                summary.uploadFailures[k].second + "）";
    if (summary.uploadFailures.size() > 3)
        line += "；等 " + std::to_string(summary.uploadFailures.size()) + " 张";
    if (!historyProblem_.empty())
        line += "；" + historyProblem_;
    QString problem;
    // The finds are saved at every end, including a stopped run.
    const QString saved = SaveFinds(frame_.Context().dataDirectory, model_->Items(), QDateTime::currentDateTime(),
                                    &problem, summary.uploadFailures);
    line += saved.isEmpty() ? "。查找结果没有保存：" + FromQt(problem) : "。已保存：" + FromQt(saved);
    line_->Ended();
    frame_.WorkEnded();
    frame_.Log("查找结束：看了 " + std::to_string(summary.items) + " 个宝贝；" + Summary(summary));
    Status(line);
    // std::exchange clears listener_ before the call, so each listener hears one end, and a
    // listener set from inside `ended` stays for the next run.
    if (Listener listener = std::exchange(listener_, {}); listener.ended)
        listener.ended(summary);
}

// Each row's 证据 button: the saved evidence picture ("查看"), or one made on the spot ("预览").
void SearchTab::ShowEvidenceButtons()
{
    if (!table_)
        return;
    const QString folder = frame_.Context().dataDirectory;
    // Rows are walked in view order. A cell keeps its button only while the button's "item"
    // property matches that row's item; after sorting or inserts, a button left in the wrong cell
    // is replaced.
    for (int row = 0; row < order_->rowCount(); ++row) {
        const QModelIndex at = order_->index(row, FoundItemsModel::Evidence);
        const FoundItem& item = model_->Item(order_->mapToSource(at).row());
        const bool saved = QFileInfo::exists(EvidencePath(folder, item.itemNumber));
        auto* button = qobject_cast<QPushButton*>(table_->indexWidget(at));
        if (!button || button->property("item").toString() != ToQt(item.itemNumber)) {
            button = new QPushButton;
            button->setProperty("item", ToQt(item.itemNumber));
            button->setAccessibleName(QStringLiteral("证据图片 ") + ToQt(item.itemNumber));
            // The item number is captured by value, so a click shows that item even after the rows
            // move.
            const std::string number = item.itemNumber;
            QObject::connect(button, &QPushButton::clicked, page_, [this, number] { ShowEvidence(number); });
            table_->setIndexWidget(at, button);
        }
        button->setText(saved ? QStringLiteral("查看") : QStringLiteral("预览"));
        // Preview needs the item's picture bytes and a matched original's name.
        button->setEnabled(saved || (!item.pictureBytes.isEmpty() && !item.match.originalName.isEmpty()));
    }
}

void SearchTab::ShowEvidence(const std::string& itemNumber)
{
    // The item is found by number among the model's items; if none matches, nothing happens.
    for (const FoundItem& item : model_->Items()) {
        if (item.itemNumber != itemNumber)
            continue;
        QString problem;
        if (!ShowEvidenceDialog(frame_.Window(), item, frame_.Context().dataDirectory, frame_.MyLink(), &problem))
            Status("证据图片不能显示：" + FromQt(problem));
        return;
    }
}
