/*
 * Drives a re-check of filed complaints and shows its results. Start reads the filed links and
 * originals on a worker through ReadRecheckInput, while StartFiled is handed them and skips the
 * read. Both reach InputRead, which starts RecheckSearch. The search then reports back through the
 * RecheckHost calls ItemRechecked, Progress, Status and RecheckEnded. Every path that begins work
 * with frame_.WorkStarted ends it once with WorkEnded, and reading_ with reader_ mark the read
 * phase so Stop can cancel it.
 */
#include "finderui/RecheckTab.h"

#include <utility>

#include <QDateEdit>
#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>

#include "base/TextCodec.h"
#include "cases/CaseBook.h"
#include "find/LinkBox.h"
#include "match/MatchCache.h"
#include "find/RechecksFile.h"
#include "images/EvidenceFile.h"
#include "finderui/FinderFrame.h"
#include "finderui/RecheckItemsModel.h"
#include "finderui/ResultTable.h"
#include "finderui/WorkLine.h"

namespace {

constexpr int IconSide = ResultIconSide;
// Filed complaints are looked at again from this many days back unless the seller picks another date.
constexpr int RecheckDays = 30;


// Only the match cache folder is set; every other limit keeps its default.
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
    // Its signals would reach this tab after it is gone.
    if (reader_)
        delete reader_;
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

QString RecheckTab::StatusText() const
{
    return line_->StatusText();
}

QString RecheckTab::ProgressText() const
{
    return line_->ProgressText();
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
    // The date starts RecheckDays before today, so by default 30 days of complaints are looked at.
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
    FitColumns(table_,
               {{RecheckItemsModel::Tick, 40},
                {RecheckItemsModel::Link, 180},
                {RecheckItemsModel::Filed, table_->fontMetrics().horizontalAdvance(QStringLiteral("2026-12-18 14:03")) + 16},
                {RecheckItemsModel::Outcome, 124},
                {RecheckItemsModel::Picture, IconSide + 12},
                {RecheckItemsModel::Reason, 120}},
               RecheckItemsModel::Reason);
    column->addWidget(table_, 1);
    auto* buttons = new QHBoxLayout;
    auto* add = new QPushButton(QStringLiteral("加入投诉列表"), page_);
    add->setAccessibleName(add->text());
    buttons->addWidget(add);
    line_ = std::make_unique<WorkLine>(page_);
    buttons->addWidget(line_->Bar(), 1);
    column->addLayout(buttons);
    column->addWidget(line_->Label());

    QObject::connect(start_, &QPushButton::clicked, page_, [this] { Start(); });
    QObject::connect(add, &QPushButton::clicked, page_, [this] { AddTickedToLinkBox(); });
}

void RecheckTab::SetWorking(bool working)
{
    // Only the date and the start button are locked; ticking rows and adding them to the link box
    // stay available.
    for (QWidget* control : std::initializer_list<QWidget*>{from_, start_})
        if (control)
            control->setEnabled(!working);
}

void RecheckTab::Start()
{
    // The frame runs one job at a time across its tabs, so a second start does nothing.
    if (frame_.Working())
        return;
    RecheckSource source;
    source.dataDirectory = frame_.Context().dataDirectory;
    source.since = from_->date();
    source.originals = frame_.Originals();
    // A book still importing the reports holds only part of them: the reports are read then.
    if (const CaseBook* book = frame_.Book(); book && book->IsOpen() && !book->Busy())
        source.bookPath = book->Path();
    reading_ = true;
    frame_.WorkStarted();
    // The preparation count is reset so this run's originals start counting from zero.
    preparing_ = {};
    Status("正在读取已投诉的链接");
    line_->Begin(QStringLiteral("读取已投诉的链接"), 0);
    auto* reader = new QFutureWatcher<RecheckInput>(page_);
    reader_ = reader;
    QObject::connect(reader, &QFutureWatcherBase::progressValueChanged, reader, [this, reader](int done) {
        line_->Update(done, reader->progressMaximum());
    });
    QObject::connect(reader, &QFutureWatcherBase::finished, reader, [this, reader] {
        reader->deleteLater();
        // Stop clears reader_ and ends the work itself, so a cancelled or superseded read
        // finishing late changes nothing.
        if (reader != reader_ || reader->isCanceled())
            return;
        reading_ = false;
        if (reader->future().resultCount() == 0) {
            // The read failed as a whole (no memory): nothing starts, and the tab is free again.
            line_->Ended();
            frame_.WorkEnded();
            Status("已投诉的链接没有读出来，复查没有开始");
            return;
        }
        InputRead(reader->future().takeResult());
    });
    reader->setFuture(ReadRecheckInput(std::move(source)));
}

void RecheckTab::InputRead(RecheckInput input)
{
    // Missing filed links are reported before missing originals, since with no links there is
    // nothing to check.
    if (input.filed.empty() || input.originals.empty()) {
        line_->Ended();
        frame_.WorkEnded();
        if (input.filed.empty())
            Status("从 " + FromQt(from_->date().toString(QStringLiteral("yyyy-MM-dd"))) + " 起没有投诉成功的链接");
        else
            Status("请先添加原图");
        return;
    }
    // Earlier results are cleared only once a run really starts.
    model_->Clear();
    frame_.Log("复查开始：" + std::to_string(input.filed.size()) + " 个投诉成功的链接（从 " +
               FromQt(from_->date().toString(QStringLiteral("yyyy-MM-dd"))) + " 起），原图 " +
               std::to_string(input.originals.size()) + " 张");
    line_->Begin(QStringLiteral("复查"), int(input.filed.size()));
    search_.Start(input.originals, std::move(input.filed));
}

bool RecheckTab::StartFiled(const std::vector<FiledComplaint>& filed, std::function<void(const RecheckSummary&)> ended)
{
    if (frame_.Working())
        return false;
    RecheckInput input;
    input.filed = filed;
    input.originals = frame_.Originals();
    // The originals the links' evidence pictures were made from are matched too: a copy
    // of one the seller no longer lists is still a copy.
    for (const FiledComplaint& complaint : filed) {
        const QString original = EvidenceOriginal(frame_.Context().dataDirectory, complaint.itemNumber);
        // An evidence original already listed is not added twice, so each picture is prepared
        // once.
        if (!original.isEmpty() && std::find(input.originals.begin(), input.originals.end(), original) == input.originals.end())
            input.originals.push_back(original);
    }
    if (input.originals.empty()) {
        Status("请先添加原图");
        return false;
    }
    // ended_ is stored before the run starts, so RecheckEnded can find it when the search ends.
    ended_ = std::move(ended);
    frame_.WorkStarted();
    preparing_ = {};
    InputRead(std::move(input));
    return true;
}

void RecheckTab::Stop()
{
    // Before the search starts, stopping means cancelling the read and ending the work here; after
    // that, the search ends itself and reports through RecheckEnded.
    if (reading_) {
        reading_ = false;
        if (reader_)
            reader_->cancel();
        reader_ = nullptr;
        line_->Ended();
        frame_.WorkEnded();
        Status("复查已停止：还没有开始看链接");
        return;
    }
    search_.Stop();
}

int RecheckTab::AddTickedToLinkBox()
{
    std::vector<OfferedLink> links;
    for (const RecheckItem& item : model_->Items())
        if (item.ticked)
            links.push_back({item.complaint.itemNumber, item.complaint.link});
    // Asked before the hand-over changes the box.
    const std::string whyNone = frame_.HandOver().WhyNoneAdded(links);
    const std::size_t added = frame_.HandOver().AddLinks(links).size();
    // The reason is added only when nothing was added at all.
    const std::string why = added == 0 ? "（" + whyNone + "）" : std::string();
    Status(LinkHandOver::Report(added, nullptr) + why);
    frame_.Log("复查结果加入投诉列表：勾选 " + std::to_string(links.size()) + " 个，加入 " + std::to_string(added) + " 个" + why);
    return int(added);
}

void RecheckTab::ItemRechecked(const RecheckItem& item)
{
    RecheckItem shown = item;
    CaseBook* book = frame_.Book();
    // A link of an authorised shop is marked and unticked, and Tickable then keeps it from being
    // ticked.
    if (book && item.shop.Known() && book->IsAuthorised(ShopRef{item.shop.id, item.shop.link, item.shop.name})) {
        shown.authorisedShop = true;
        shown.ticked = false;
    }
    model_->Add(shown);
    // The outcome is written to the case book only when a book is open; the table row is added
    // either way.
    if (!book)
        return;
    RecheckEvent event;
    event.itemNumber = item.complaint.itemNumber;
    event.link = item.complaint.link;
    event.when = QDateTime::currentDateTime();
    event.outcome = RecheckOutcomeText(item.outcome);
    event.reason = item.reason;
    event.shop = ShopRef{item.shop.id, item.shop.link, item.shop.name};
    // The similarity is recorded only for still-copied links, the only ones with a match.
    if (item.outcome == RecheckOutcome::StillCopied)
        event.similarity = item.match.similarity;
    book->Rechecked(event);
}

void RecheckTab::Progress(const RecheckProgress& progress)
{
    // The originals are prepared first, with a count of their own.
    if (progress.originalsTotal > 0 && progress.originalsPrepared < progress.originalsTotal) {
        if (!preparing_.Active())
            preparing_.Begin(QStringLiteral("准备原图"), progress.originalsTotal);
        preparing_.Update(progress.originalsPrepared, progress.originalsTotal);
        line_->Show(preparing_.Done(), preparing_.Total(), preparing_.Text());
        return;
    }
    line_->Update(progress.checked, progress.total);
}

void RecheckTab::Status(const std::string& line)
{
    line_->Status(ToQt(line));
    frame_.ShowStatus(line);
}

void RecheckTab::RecheckEnded(const RecheckSummary& summary)
{
    // counts is indexed by the outcome's integer value.
    const auto count = [&summary](RecheckOutcome outcome) { return std::to_string(summary.counts[int(outcome)]); };
    const std::vector<RecheckItem> items = model_->Items();
    // The headline is chosen in this order: stopped, then log-in needed, then done.
    std::string line = std::string(summary.stopped ? "复查已停止" : summary.logInNeeded ? "复查没有完成，需要登录" : "复查完毕") +
                       "：看了" + std::to_string(items.size()) + "个链接，仍在盗用" + count(RecheckOutcome::StillCopied) +
                       "个，已删图" + count(RecheckOutcome::PicturesRemoved) + "个，已下架" + count(RecheckOutcome::Gone) +
                       "个，无法打开" + count(RecheckOutcome::Unreachable) + "个";
    if (summary.logInNeeded)
        line += "，未复查" + count(RecheckOutcome::NotChecked) + "个";
    QString problem;
    // SaveRechecks returns the saved path, or an empty string with the problem filled in.
    const QString saved = SaveRechecks(frame_.Context().dataDirectory, items, QDateTime::currentDateTime(), &problem);
    line += saved.isEmpty() ? "。复查结果没有保存：" + FromQt(problem) : "。已保存：" + FromQt(saved);
    line_->Ended();
    frame_.WorkEnded();
    frame_.Log(line.substr(0, line.find("。")));
    Status(line);
    // exchange empties ended_, so the callback is heard once and a later run from Start does not
    // reuse it.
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
