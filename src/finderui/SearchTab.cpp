#include "finderui/SearchTab.h"

#include <QCheckBox>
#include <QDateTime>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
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
#include "find/FindsFile.h"
#include "find/LinkBox.h"
#include "finderui/EvidenceDialog.h"
#include "finderui/FinderFrame.h"
#include "finderui/FoundItemsModel.h"
#include "finderui/ResultTable.h"
#include "find/WatchKeeper.h"
#include "images/EvidenceFile.h"
#include "match/MatchCache.h"

namespace {

constexpr int IconSide = ResultIconSide;

QPushButton* Button(const char* text, QWidget* parent)
{
    auto* button = new QPushButton(QString::fromUtf8(text), parent);
    button->setAccessibleName(button->text());
    return button;
}

std::string Summary(const FinderSummary& summary)
{
    const std::string counts =
        "盗图 " + std::to_string(summary.verdicts.copies) + " 个，疑似 " + std::to_string(summary.verdicts.suspects) + " 个";
    if (summary.stopped)
        return "查找已停止：" + counts;
    if (summary.logInNeeded)
        return "查找没有完成：网页要求登录，请先在浏览器里登录；" + counts;
    if (summary.items == 0 && (!summary.uploadFailures.empty() || !summary.sourceFailures.empty()))
        return "查找没有完成：一个宝贝也没有读到";
    return "查找完毕：" + counts;
}


FinderLimits SearchLimits(const FinderFrame& frame)
{
    FinderLimits limits;
    limits.matchCache = MatchCacheFolder(frame.Context().dataDirectory);
    return limits;
}

} // namespace

SearchTab::SearchTab(FinderFrame& frame) : frame_(frame), search_(*this, SearchLimits(frame))
{
    Build();
}

SearchTab::~SearchTab() = default;

QWidget* SearchTab::Page() const
{
    return page_;
}

std::string SearchTab::MyLink() const
{
    const FinderContext& context = frame_.Context();
    return context.myLink ? context.myLink() : ProgramSettings(context.configPath).Read("my_line");
}

QTableView* SearchTab::Table() const
{
    return table_;
}

BrowseLanes& SearchTab::Lanes()
{
    return frame_.Lanes();
}

bool SearchTab::Running() const
{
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
    pages_->setRange(1, 10);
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

    model_ = new FoundItemsModel([this](const QString& path) { return frame_.OriginalIcon(path); }, page_);
    order_ = new FoundItemsOrder(model_, page_);
    table_ = MakeResultTable(page_, QStringLiteral("查找结果"), order_);
    table_->horizontalHeader()->setSectionResizeMode(FoundItemsModel::Title, QHeaderView::Stretch);
    table_->setColumnWidth(FoundItemsModel::Tick, 84);
    table_->setColumnWidth(FoundItemsModel::Candidate, IconSide + 12);
    table_->setColumnWidth(FoundItemsModel::Original, IconSide + 12);
    table_->setColumnWidth(FoundItemsModel::Similarity, 56);
    table_->setColumnWidth(FoundItemsModel::Conclusion, 110);
    table_->setColumnWidth(FoundItemsModel::Link, 220);
    table_->setColumnWidth(FoundItemsModel::Evidence, 60);
    column->addWidget(table_, 1);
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
    row->addStretch();
    column->addLayout(row);

    QObject::connect(start_, &QPushButton::clicked, page_, [this] { Start(); });
    QObject::connect(open_, &QPushButton::clicked, page_, [this] { OpenSelected(); });
    QObject::connect(add, &QPushButton::clicked, page_, [this] { AddTickedToLinkBox(); });
    QObject::connect(save, &QPushButton::clicked, page_, [this] { Export(); });
    QObject::connect(watch, &QPushButton::clicked, page_, [this] { SaveAsWatch(); });
}

void SearchTab::SetWorking(bool working)
{
    for (QWidget* control : std::initializer_list<QWidget*>{keywords_, imageSearch_, currentPage_, pages_, start_, open_})
        if (control)
            control->setEnabled(!working);
}

FinderSources SearchTab::Sources() const
{
    FinderSources sources;
    sources.keywords = FromQt(keywords_->text().trimmed());
    sources.imageSearch = imageSearch_->isChecked();
    sources.currentPage = currentPage_->isChecked();
    sources.pages = pages_->value();
    return sources;
}

void SearchTab::Start()
{
    StartWith(frame_.Originals(), Sources());
}

bool SearchTab::StartWith(const std::vector<QString>& originals, const FinderSources& sources)
{
    if (frame_.Working())
        return false;
    if (originals.empty()) {
        Status("请先添加原图");
        return false;
    }
    if (sources.keywords.empty() && sources.pageUrl.empty() && !sources.imageSearch && !sources.currentPage) {
        Status("请填写搜索词，或勾选“以图搜索”或“扫描当前网页”");
        return false;
    }
    sources_ = sources;
    originals_ = originals;
    model_->Clear();
    recorded_.clear();
    lastSummary_ = {};
    historyProblem_.clear();
    frame_.WorkStarted();
    readingHistory_ = true;
    Status("正在读取投诉记录");
    // Read beside the page the seller has open, which may be a source of its own.
    BrowseLanes& lanes = frame_.Lanes();
    history_ = std::make_unique<HistoryReader>(lanes.View(lanes.Count() - 1), lanes.Pace(), ReadLimits{});
    const ProgramSettings settings(frame_.Context().configPath);
    history_->Read(settings.ServiceUrl(HistoryPagePath), [this](const ItemNumberSet& items, const std::string& problem) {
        readingHistory_ = false;
        if (!problem.empty()) {
            historyProblem_ = "投诉记录读不到：" + problem;
            Status(historyProblem_);
        }
        BeginSearch(items);
    });
    return true;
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
    exclusions.ownItem = ItemNumberOfLink(MyLink());
    exclusions.complained = complained;
    if (frame_.Context().linkBoxText)
        for (const std::string& line : SplitCrLf(frame_.Context().linkBoxText()))
            if (const std::string number = ItemNumberOfLink(line); !number.empty())
                exclusions.inBox.insert(number);
    if (CaseBook* book = frame_.Book()) {
        exclusions.anyAuthorised = !book->AuthorisedShops().empty();
        exclusions.authorised = [book](const SellerShop& shop) {
            return book->IsAuthorised(ShopRef{shop.id, shop.link, shop.name});
        };
    }
    search_.Start(originals_, sources_, where, exclusions);
}

void SearchTab::Stop()
{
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
    const QModelIndex row = order_->mapToSource(selected);
    frame_.Lanes().View(0).Navigate(model_->Item(row.row()).link);
}

int SearchTab::AddTickedToLinkBox()
{
    const std::vector<std::size_t> added =
        frame_.HandOver().AddFound(model_->Ticked(), MyLink(),
                                   [this, alive = QPointer<QObject>(&alive_)](std::size_t count, const EvidenceSaving& saving) {
            if (!alive)
                return; // the window has closed meanwhile
            if (CaseBook* book = frame_.Book())
                for (const std::string& item : saving.savedItems)
                    book->EvidenceSaved(item, EvidencePath(frame_.Context().dataDirectory, item));
            Status(LinkHandOver::Report(count, &saving));
            ShowEvidenceButtons();
        });
    if (!added.empty())
        Status(LinkHandOver::Report(added.size(), nullptr) + "；正在保存证据图片");
    return int(added.size());
}

QString SearchTab::Export()
{
    QString problem;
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
    const std::tuple<bool, int, int> strength{item.shop.Known(), VerdictRank(item.match.verdict), item.match.similarity};
    const auto known = recorded_.find(item.itemNumber);
    if (known != recorded_.end() && known->second >= strength)
        return;
    recorded_[item.itemNumber] = strength;
    if (listener_.recording)
        listener_.recording(item);
    FoundEvent found;
    found.itemNumber = item.itemNumber;
    found.link = item.link;
    found.title = item.title;
    found.shop = ShopRef{item.shop.id, item.shop.link, item.shop.name};
    found.similarity = item.match.similarity;
    found.verdict = VerdictText(item.match.verdict);
    found.when = item.foundAt.isValid() ? item.foundAt : QDateTime::currentDateTime();
    book->Found(found);
}

void SearchTab::Progress(const FinderProgress& progress)
{
    const int total = progress.picturesMatched + progress.picturesWaiting;
    frame_.ShowProgress(progress.picturesMatched, total,
                        QStringLiteral("页面 %1 · 图片 %2/%3").arg(progress.pagesRead).arg(progress.picturesMatched).arg(total));
}

void SearchTab::Status(const std::string& line)
{
    frame_.ShowStatus(line);
}

void SearchTab::SearchEnded(const FinderSummary& summary)
{
    lastSummary_ = summary;
    std::string line = Summary(summary);
    for (std::size_t k = 0; k < summary.uploadFailures.size() && k < 3; ++k)
        line += "；没能上传图片：" + FromQt(QFileInfo(summary.uploadFailures[k].first).fileName()) + "（" +
                summary.uploadFailures[k].second + "）";
    if (summary.uploadFailures.size() > 3)
        line += "；等 " + std::to_string(summary.uploadFailures.size()) + " 张";
    if (!historyProblem_.empty())
        line += "；" + historyProblem_;
    QString problem;
    const QString saved = SaveFinds(frame_.Context().dataDirectory, model_->Items(), QDateTime::currentDateTime(),
                                    &problem, summary.uploadFailures);
    line += saved.isEmpty() ? "。查找结果没有保存：" + FromQt(problem) : "。已保存：" + FromQt(saved);
    frame_.WorkEnded();
    Status(line);
    if (Listener listener = std::exchange(listener_, {}); listener.ended)
        listener.ended(summary);
}

// Each row's 证据 button: the saved evidence picture ("查看"), or one made on the spot ("预览").
void SearchTab::ShowEvidenceButtons()
{
    if (!table_)
        return;
    const QString folder = frame_.Context().dataDirectory;
    for (int row = 0; row < order_->rowCount(); ++row) {
        const QModelIndex at = order_->index(row, FoundItemsModel::Evidence);
        const FoundItem& item = model_->Item(order_->mapToSource(at).row());
        const bool saved = QFileInfo::exists(EvidencePath(folder, item.itemNumber));
        auto* button = qobject_cast<QPushButton*>(table_->indexWidget(at));
        if (!button || button->property("item").toString() != ToQt(item.itemNumber)) {
            button = new QPushButton;
            button->setProperty("item", ToQt(item.itemNumber));
            button->setAccessibleName(QStringLiteral("证据图片 ") + ToQt(item.itemNumber));
            const std::string number = item.itemNumber;
            QObject::connect(button, &QPushButton::clicked, page_, [this, number] { ShowEvidence(number); });
            table_->setIndexWidget(at, button);
        }
        button->setText(saved ? QStringLiteral("查看") : QStringLiteral("预览"));
        button->setEnabled(saved || (!item.pictureBytes.isEmpty() && !item.match.originalName.isEmpty()));
    }
}

void SearchTab::ShowEvidence(const std::string& itemNumber)
{
    for (const FoundItem& item : model_->Items()) {
        if (item.itemNumber != itemNumber)
            continue;
        QString problem;
        if (!ShowEvidenceDialog(frame_.Window(), item, frame_.Context().dataDirectory, MyLink(), &problem))
            Status("证据图片不能显示：" + FromQt(problem));
        return;
    }
}
