#include "finderui/RecheckTab.h"

#include <utility>

#include <QDateEdit>
#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>

#include "base/TextCodec.h"
#include "cases/CaseBook.h"
#include "find/FiledComplaints.h"
#include "find/LinkBox.h"
#include "images/EvidenceFile.h"
#include "match/MatchCache.h"
#include "find/RechecksFile.h"
#include "finderui/FinderFrame.h"
#include "finderui/RecheckItemsModel.h"
#include "finderui/ResultTable.h"

namespace {

constexpr int IconSide = ResultIconSide;
// Filed complaints are looked at again from this many days back unless the seller picks another date.
constexpr int RecheckDays = 30;


RecheckLimits Limits(const FinderFrame& frame)
{
    RecheckLimits limits;
    limits.matchCache = MatchCacheFolder(frame.Context().dataDirectory);
    return limits;
}

} // namespace

RecheckTab::RecheckTab(FinderFrame& frame) : frame_(frame), search_(*this, Limits(frame))
{
    Build();
}

RecheckTab::~RecheckTab()
{
    if (logInBox_)
        delete logInBox_;
}

QDateEdit* RecheckTab::From() const
{
    return from_;
}

QMessageBox* RecheckTab::LogInBox() const
{
    return logInBox_;
}

BrowseLanes& RecheckTab::Lanes()
{
    return frame_.Lanes();
}

void RecheckTab::Build()
{
    page_ = new QWidget;
    auto* column = new QVBoxLayout(page_);
    auto* row = new QHBoxLayout;
    auto* fromLabel = new QLabel(QStringLiteral("投诉日期从"), page_);
    from_ = new QDateEdit(QDate::currentDate().addDays(-RecheckDays), page_);
    from_->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    from_->setCalendarPopup(true);
    from_->setMinimumWidth(120);
    from_->setAccessibleName(QStringLiteral("投诉日期从"));
    fromLabel->setBuddy(from_);
    start_ = new QPushButton(QStringLiteral("复查已投诉"), page_);
    start_->setAccessibleName(start_->text());
    row->addWidget(fromLabel);
    row->addWidget(from_);
    row->addWidget(start_);
    row->addStretch();
    column->addLayout(row);

    model_ = new RecheckItemsModel(page_);
    table_ = MakeResultTable(page_, QStringLiteral("复查结果"), model_);
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->setColumnWidth(RecheckItemsModel::Tick, 40);
    table_->setColumnWidth(RecheckItemsModel::Link, 200);
    table_->setColumnWidth(RecheckItemsModel::Filed, 118);
    table_->setColumnWidth(RecheckItemsModel::Outcome, 124);
    table_->setColumnWidth(RecheckItemsModel::Similarity, 50);
    table_->setColumnWidth(RecheckItemsModel::Picture, IconSide + 12);
    column->addWidget(table_, 1);
    auto* buttons = new QHBoxLayout;
    auto* add = new QPushButton(QStringLiteral("加入投诉列表"), page_);
    add->setAccessibleName(add->text());
    buttons->addWidget(add);
    buttons->addStretch();
    column->addLayout(buttons);

    QObject::connect(start_, &QPushButton::clicked, page_, [this] { Start(); });
    QObject::connect(add, &QPushButton::clicked, page_, [this] { AddTickedToLinkBox(); });
}

void RecheckTab::SetWorking(bool working)
{
    for (QWidget* control : std::initializer_list<QWidget*>{from_, start_})
        if (control)
            control->setEnabled(!working);
}

void RecheckTab::Start()
{
    if (frame_.Working())
        return;
    const QDate since = from_->date();
    const std::vector<FiledComplaint> filed = FiledComplaints(frame_.Context().dataDirectory, since);
    if (filed.empty()) {
        Status("从 " + FromQt(since.toString(QStringLiteral("yyyy-MM-dd"))) + " 起没有投诉成功的链接");
        return;
    }
    StartFiled(filed);
}

bool RecheckTab::StartFiled(const std::vector<FiledComplaint>& filed, std::function<void(const RecheckSummary&)> ended)
{
    if (frame_.Working())
        return false;
    std::vector<QString> originals = frame_.Originals();
    // The originals the links' evidence pictures were made from are matched too: a copy
    // of one the seller no longer lists is still a copy.
    for (const FiledComplaint& complaint : filed) {
        const QString original = EvidenceOriginal(frame_.Context().dataDirectory, complaint.itemNumber);
        if (!original.isEmpty() && std::find(originals.begin(), originals.end(), original) == originals.end())
            originals.push_back(original);
    }
    if (originals.empty()) {
        Status("请先添加原图");
        return false;
    }
    model_->Clear();
    ended_ = std::move(ended);
    frame_.WorkStarted();
    search_.Start(originals, filed);
    return true;
}

void RecheckTab::Stop()
{
    search_.Stop();
}

int RecheckTab::AddTickedToLinkBox()
{
    std::vector<OfferedLink> links;
    for (const RecheckItem& item : model_->Items())
        if (item.ticked)
            links.push_back({item.complaint.itemNumber, item.complaint.link});
    const std::size_t added = frame_.HandOver().AddLinks(links).size();
    Status(LinkHandOver::Report(added, nullptr));
    return int(added);
}

void RecheckTab::ItemRechecked(const RecheckItem& item)
{
    RecheckItem shown = item;
    CaseBook* book = frame_.Book();
    if (book && item.shop.Known() && book->IsAuthorised(ShopRef{item.shop.id, item.shop.link, item.shop.name})) {
        shown.authorisedShop = true;
        shown.ticked = false;
    }
    model_->Add(shown);
    if (!book)
        return;
    RecheckEvent event;
    event.itemNumber = item.complaint.itemNumber;
    event.link = item.complaint.link;
    event.when = QDateTime::currentDateTime();
    event.outcome = RecheckOutcomeText(item.outcome);
    event.reason = item.reason;
    if (item.outcome == RecheckOutcome::StillCopied)
        event.similarity = item.match.similarity;
    book->Rechecked(event);
}

void RecheckTab::Progress(const RecheckProgress& progress)
{
    frame_.ShowProgress(progress.checked, progress.total,
                        QStringLiteral("复查 %1/%2").arg(progress.checked).arg(progress.total));
}

void RecheckTab::Status(const std::string& line)
{
    frame_.ShowStatus(line);
}

void RecheckTab::RecheckEnded(const RecheckSummary& summary)
{
    const auto count = [&summary](RecheckOutcome outcome) { return std::to_string(summary.counts[int(outcome)]); };
    const std::vector<RecheckItem> items = model_->Items();
    std::string line = std::string(summary.stopped ? "复查已停止" : summary.logInNeeded ? "复查没有完成，需要登录" : "复查完毕") +
                       "：看了" + std::to_string(items.size()) + "个链接，仍在盗用" + count(RecheckOutcome::StillCopied) +
                       "个，已删图" + count(RecheckOutcome::PicturesRemoved) + "个，已下架" + count(RecheckOutcome::Gone) +
                       "个，无法打开" + count(RecheckOutcome::Unreachable) + "个";
    if (summary.logInNeeded)
        line += "，未复查" + count(RecheckOutcome::NotChecked) + "个";
    QString problem;
    const QString saved = SaveRechecks(frame_.Context().dataDirectory, items, QDateTime::currentDateTime(), &problem);
    line += saved.isEmpty() ? "。复查结果没有保存：" + FromQt(problem) : "。已保存：" + FromQt(saved);
    frame_.WorkEnded();
    Status(line);
    if (auto ended = std::exchange(ended_, {})) {
        ended(summary);
        return; // a watch's run: the watch tells the seller of a log-in itself
    }
    if (summary.logInNeeded) {
        // Not modal: a run or another window goes on while it shows.
        if (logInBox_)
            delete logInBox_;
        logInBox_ = new QMessageBox(QMessageBox::Information, QStringLiteral("需要登录"),
                                    QStringLiteral("请先登录淘宝（在查找窗口右边的浏览器里登录），然后重新复查"),
                                    QMessageBox::Ok, frame_.Window());
        logInBox_->setAttribute(Qt::WA_DeleteOnClose);
        logInBox_->setAccessibleName(QStringLiteral("需要登录"));
        logInBox_->open();
    }
}
