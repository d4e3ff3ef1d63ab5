/*
 * Builds the cases tab and keeps its controls, the paged CaseTableModel, the counts, the shop
 * list, the chart and the chosen case's history in step with the case book. A control the seller
 * changes calls FilterChanged, which reads a CaseFilter back from the controls with Filter and
 * hands it to the model. SetFilter goes the other way: it sets the controls from a filter while
 * updating_ keeps their signals from feeding back. The book's changed signal restarts a
 * single-shot timer, so a burst of changes ends in one BookChanged. Exports run on a QtConcurrent
 * thread watched by export_, and the destructor waits for it.
 */
#include "finderui/CasesTab.h"
#include "finderui/WatchMarksBar.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QStandardPaths>
#include <QTableView>
#include <QVBoxLayout>
#include <QtConcurrent>

#include "base/ProgramSettings.h"
#include "base/TextCodec.h"
#include "cases/CaseBook.h"
#include "cases/CaseExport.h"
#include "finderui/AuthorisedShopsEditor.h"
#include "finderui/CaseChart.h"
#include "finderui/CaseTableModel.h"
#include "finderui/ResultTable.h"

namespace {

// Shops listed with their counts.
constexpr int ShopsShown = 20;
// The book's changes (a search writes one event per item) are taken in after this pause.
constexpr int ChangePauseMs = 1000;
// The item role where each shop list entry keeps its shop key; the entry for every shop has an
// empty key.
constexpr int KeyRole = Qt::UserRole;

// The button's accessible name is its own text, as with the labels below.
QPushButton* Button(const char* text, QWidget* parent)
{
    auto* button = new QPushButton(QString::fromUtf8(text), parent);
    button->setAccessibleName(button->text());
    return button;
}

QLabel* Label(const char* text, QWidget* parent)
{
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    label->setAccessibleName(label->text());
    return label;
}

// Whether the filter shows cases of this status.
bool Shows(const CaseFilter& filter, CaseStatus status)
{
    // An empty status list is no status filter, so every status shows.
    return filter.statuses.empty() || std::find(filter.statuses.begin(), filter.statuses.end(), status) != filter.statuses.end();
}

// The event's time, its kind and its result always appear; the similarity, reason and file are
// added only when each is set.
QString EventLine(const CaseEventRecord& e)
{
    QString line = QDateTime::fromSecsSinceEpoch(e.at).toString(QStringLiteral("yyyy-MM-dd HH:mm  "));
    switch (e.kind) {
    case EventKind::Found: line += QStringLiteral("发现  "); break;
    case EventKind::Filing: line += QStringLiteral("投诉  "); break;
    case EventKind::Recheck: line += QStringLiteral("复查  "); break;
    }
    line += ToQt(e.result);
    // A negative similarity is left out of the line.
    if (e.similarity >= 0)
        line += QStringLiteral("  相似度 %1").arg(e.similarity);
    if (!e.reason.empty())
        line += QStringLiteral("  ") + ToQt(e.reason);
    if (!e.file.empty())
        line += QStringLiteral("  （") + ToQt(e.file) + QStringLiteral("）");
    return line;
}

// The default way to the export's path: a save dialog that does not hold the window's events.
void AskForExportPath(QWidget* parent, std::function<void(const QString&)> chosen)
{
    // Proposes a CSV name stamped to the second in the documents folder, so exports made in
    // different seconds get different names.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString name = QStringLiteral("案件-") + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")) +
                         QStringLiteral(".csv");
    auto* dialog = new QFileDialog(parent, QStringLiteral("导出案件"), QDir(folder).filePath(name),
                                   QStringLiteral("CSV 文件 (*.csv)"));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setDefaultSuffix(QStringLiteral("csv"));
    // With WA_DeleteOnClose and open() instead of exec(), the dialog frees itself when done, and
    // the caller returns at once.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [chosen = std::move(chosen)](const QString& path) {
        // The callback runs only for a non-empty selected path; a cancel never reaches chosen.
        if (!path.isEmpty())
            chosen(path);
    });
    dialog->open();
}

} // namespace

CasesTab::CasesTab(CaseBook& book, OfferLinks offer, std::string configPath, QWidget* parent)
    : QWidget(parent), book_(book), offer_(std::move(offer)), configPath_(std::move(configPath)),
      choosePath_(AskForExportPath)
{
    setAccessibleName(QStringLiteral("案件"));
    // The model is made before Build, which hands it to the table view.
    model_ = new CaseTableModel(book_.Queries(), this);
    Build();
    changed_.setSingleShot(true);
    changed_.setInterval(ChangePauseMs);
    connect(&changed_, &QTimer::timeout, this, [this] { BookChanged(); });
    // Every changed signal restarts the timer, so a run of changes closer together than
    // ChangePauseMs ends in one BookChanged.
    connect(&book_, &CaseBook::changed, this, [this] { changed_.start(); });
    // A new book reads the seller's earlier files in: the tab counts them with the time left.
    connect(&book_, &CaseBook::importProgress, this, [this](int done, int total) {
        // The first progress report starts the counter and later ones update it. The last report,
        // where done reaches total, updates the counter but leaves the status line as it was.
        if (!import_.Active())
            import_.Begin(QStringLiteral("导入以前的记录（文件）"), total);
        import_.Update(done, total);
        if (done < total)
            Say(import_.Text());
    });
    connect(&book_, &CaseBook::reachabilityChanged, this, [this] { SayReachability(); });
    // A negative count means the export failed and why holds the reason; otherwise why holds the
    // path that was written.
    connect(&export_, &QFutureWatcher<std::pair<int, QString>>::finished, this, [this] {
        const auto [cases, why] = export_.result();
        Say(cases < 0 ? QStringLiteral("案件没有导出：") + why
                      : QStringLiteral("已导出 %1 个案件：").arg(cases) + why);
    });
    // Refresh reads the controls made by Build, so it must come after it.
    Refresh();
    if (book_.Busy())
        Say(QStringLiteral("正在检查案件记录，导入以前的记录……"));
    SayReachability();
}

void CasesTab::SayReachability()
{
    // Once the book is reachable again, the recovery line is shown only if the status line still
    // holds the unreachable message, so other messages are left alone.
    if (!book_.Unreachable().isEmpty())
        Say(QStringLiteral("案件记录暂时打不开：") + book_.Unreachable());
    else if (status_->text().startsWith(QStringLiteral("案件记录暂时打不开")))
        Say(QStringLiteral("案件记录已恢复"));
}

CasesTab::~CasesTab()
{
    // export_ is a member, so waiting here keeps the watcher in place until the export thread
    // ends.
    export_.waitForFinished();
}

void CasesTab::Build()
{
    auto* column = new QVBoxLayout(this);
    marks_ = new WatchMarksBar(book_, offer_, this);
    // Showing a mark starts from an empty filter: every status, every shop, no dates, and only
    // that mark's cases.
    connect(marks_, &WatchMarksBar::showMarked, this, [this](int mark) {
        CaseFilter filter;
        filter.mark = mark;
        SetFilter(filter);
    });
    column->addWidget(marks_);

    auto* statuses = new QHBoxLayout;
    statuses->addWidget(Label("状态：", this));
    for (int s = 0; s < CaseStatusCount; ++s) {
        auto* box = new QCheckBox(QString::fromUtf8(CaseStatusText(static_cast<CaseStatus>(s))), this);
        box->setAccessibleName(box->text());
        // All boxes start checked, which Filter reads as no status filter.
        box->setChecked(true);
        connect(box, &QCheckBox::toggled, this, [this] { FilterChanged(); });
        statuses->addWidget(box);
        statusBoxes_[std::size_t(s)] = box;
    }
    statuses->addStretch();
    column->addLayout(statuses);

    auto* dates = new QHBoxLayout;
    byDate_ = new QCheckBox(QStringLiteral("状态日期"), this);
    byDate_->setAccessibleName(byDate_->text());
    from_ = new QDateEdit(QDate::currentDate().addDays(-30), this);
    to_ = new QDateEdit(QDate::currentDate(), this);
    for (auto [edit, name] : {std::pair{from_, "状态日期从"}, std::pair{to_, "状态日期到"}}) {
        edit->setCalendarPopup(true);
        edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        edit->setAccessibleName(QString::fromUtf8(name));
        // The date edits stay disabled until byDate_ is checked, and Filter reads their dates only
        // then.
        edit->setEnabled(false);
        connect(edit, &QDateEdit::dateChanged, this, [this] { FilterChanged(); });
    }
    connect(byDate_, &QCheckBox::toggled, this, [this](bool on) {
        from_->setEnabled(on);
        to_->setEnabled(on);
        FilterChanged();
    });
    dates->addWidget(byDate_);
    dates->addWidget(from_);
    dates->addWidget(Label("到", this));
    dates->addWidget(to_);
    dates->addStretch();
    QPushButton* refresh = Button("刷新", this);
    connect(refresh, &QPushButton::clicked, this, [this] {
        // The seller may have just closed what held the book.
        if (!book_.Unreachable().isEmpty())
            book_.TryAgain();
        Refresh();
    });
    dates->addWidget(refresh);
    column->addLayout(dates);

    // The table across the tab's whole width, every column whole; below it the chosen
    // case's record and the chart, beside the shops.
    table_ = new QTableView(this);
    table_->setAccessibleName(QStringLiteral("案件"));
    table_->setModel(model_);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setTextElideMode(Qt::ElideMiddle);
    table_->verticalHeader()->hide();
    table_->verticalHeader()->setDefaultSectionSize(table_->fontMetrics().height() + 6);
    // Column widths come from the font: a sample date, a 13-digit number and four characters, each
    // with some padding.
    const int dateWidth = table_->fontMetrics().horizontalAdvance(QStringLiteral("2026-12-18 14:03")) + 16;
    const int numberWidth = table_->fontMetrics().horizontalAdvance(QStringLiteral("0123456789012")) + 12;
    const int wordsWidth = table_->fontMetrics().horizontalAdvance(QStringLiteral("仍在盗用")) + 14;
    FitColumns(table_,
               {{CaseTableModel::Item, numberWidth},
                {CaseTableModel::Status, wordsWidth},
                {CaseTableModel::Verdict, wordsWidth * 3 / 4},
                {CaseTableModel::StatusDate, dateWidth},
                {CaseTableModel::Shop, 90},
                {CaseTableModel::LastFiled, dateWidth},
                {CaseTableModel::FirstSeen, dateWidth},
                {CaseTableModel::Title, 80},
                {CaseTableModel::Link, 60}},
               CaseTableModel::Link);
    // Moving the current row, by mouse or keys, shows that case's history.
    connect(table_->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] { ShowHistory(); });

    auto* below = new QSplitter(Qt::Horizontal);
    auto* left = new QWidget(below);
    auto* leftColumn = new QVBoxLayout(left);
    leftColumn->setContentsMargins(0, 0, 0, 0);
    history_ = new QPlainTextEdit(left);
    history_->setReadOnly(true);
    history_->setAccessibleName(QStringLiteral("案件记录"));
    history_->setPlaceholderText(QStringLiteral("选中一个案件，这里显示它的发现、投诉和复查"));
    // The history box is capped at five text lines, so the chart keeps most of the space below the
    // table.
    history_->setMaximumHeight(history_->fontMetrics().height() * 5);
    leftColumn->addWidget(history_);
    chart_ = new CaseChart(left);
    chart_->setMinimumHeight(150);
    leftColumn->addWidget(chart_, 1);
    auto* right = new QWidget(below);
    auto* rightColumn = new QVBoxLayout(right);
    rightColumn->setContentsMargins(0, 0, 0, 0);
    rightColumn->addWidget(Label("店铺（案件数）", right));
    shopList_ = new QListWidget(right);
    shopList_->setAccessibleName(QStringLiteral("店铺"));
    shopList_->setMinimumHeight(shopList_->fontMetrics().height() * 3);
    // Choosing a shop filters again. ShowCounts rebuilds this list with updating_ set, so the
    // current-row changes it makes itself are ignored.
    connect(shopList_, &QListWidget::currentRowChanged, this, [this] { FilterChanged(); });
    rightColumn->addWidget(shopList_, 1);
    shops_ = new AuthorisedShopsEditor(book_, [this](const QString& line) { Say(line); }, right);
    rightColumn->addWidget(shops_);
    // The record and chart get three parts of the width to the shops' two.
    below->setStretchFactor(0, 3);
    below->setStretchFactor(1, 2);
    below->setChildrenCollapsible(false);

    auto* split = new QSplitter(Qt::Vertical, this);
    split->addWidget(table_);
    split->addWidget(below);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    split->setSizes({360, 240});
    split->setChildrenCollapsible(false);
    column->addWidget(split, 1);

    auto* actions = new QHBoxLayout;
    QPushButton* refile = Button("再次投诉", this);
    refile->setToolTip(QStringLiteral("投诉后过了 refile_days 天（cfg.ini 的 [find]，默认 7 天）仍在盗用的案件，加入投诉列表"));
    connect(refile, &QPushButton::clicked, this, [this] { Refile(); });
    QPushButton* save = Button("导出", this);
    save->setToolTip(QStringLiteral("把显示的案件保存为 CSV 文件"));
    connect(save, &QPushButton::clicked, this, [this] { Export(); });
    actions->addWidget(refile);
    actions->addWidget(save);
    status_ = new QLabel(this);
    status_->setAccessibleName(QStringLiteral("状态"));
    status_->setWordWrap(true);
    // An ignored horizontal size policy lets a long status line wrap instead of widening the
    // window.
    status_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    actions->addWidget(status_, 1);
    column->addLayout(actions);
}

CaseFilter CasesTab::Filter() const
{
    // Built from the checked statuses, the chosen shop's key, the two dates when byDate_ is on,
    // and mark_, which only SetFilter and FilterChanged set.
    CaseFilter filter;
    for (int s = 0; s < CaseStatusCount; ++s)
        if (statusBoxes_[std::size_t(s)]->isChecked())
            filter.statuses.push_back(static_cast<CaseStatus>(s));
    // Every status is no filter on the status; none takes no case (a status no case has).
    if (filter.statuses.size() == std::size_t(CaseStatusCount))
        filter.statuses.clear();
    else if (filter.statuses.empty())
        filter.statuses.push_back(static_cast<CaseStatus>(CaseStatusCount));
    // The first shop entry holds an empty key, so choosing it leaves shopKey empty.
    if (const QListWidgetItem* shop = shopList_->currentItem())
        filter.shopKey = FromQt(shop->data(KeyRole).toString());
    if (byDate_->isChecked()) {
        filter.from = from_->date();
        filter.to = to_->date();
    }
    filter.mark = mark_;
    return filter;
}

void CasesTab::SetFilter(const CaseFilter& filter)
{
    // The controls are set with updating_ on, so their toggled and dateChanged signals do not each
    // call FilterChanged and clear the mark.
    mark_ = filter.mark;
    if (marks_)
        marks_->ShowingMark(mark_);
    updating_ = true;
    for (int s = 0; s < CaseStatusCount; ++s)
        statusBoxes_[std::size_t(s)]->setChecked(Shows(filter, static_cast<CaseStatus>(s)));
    // Either date turns the date filter on. A date the filter lacks keeps the edit's current date,
    // and Filter will later read that date back.
    byDate_->setChecked(filter.from.isValid() || filter.to.isValid());
    from_->setEnabled(byDate_->isChecked());
    to_->setEnabled(byDate_->isChecked());
    if (filter.from.isValid())
        from_->setDate(filter.from);
    if (filter.to.isValid())
        to_->setDate(filter.to);
    updating_ = false;
    // The shop list follows: the counts fill it with the filter's shop chosen.
    model_->SetFilter(filter);
    // ShowCounts reads the model's filter, so it must follow model_->SetFilter.
    ShowCounts();
    ShowHistory();
}

void CasesTab::FilterChanged()
{
    // Ignored while SetFilter or ShowCounts set the controls.
    if (updating_)
        return;
    // A control the seller changed shows every case again, not only the marked ones.
    mark_ = 0;
    if (marks_)
        marks_->ShowingMark(mark_);
    model_->SetFilter(Filter());
    ShowCounts();
    ShowHistory();
}

void CasesTab::Refresh()
{
    // stale_ is cleared because the whole tab is read again, and the model's reset puts the table
    // back at its first page.
    stale_ = false;
    model_->SetFilter(Filter());
    ShowCounts();
    chart_->Show(book_.Queries().Timeline(), QDate::currentDate());
    shops_->Reload();
    ShowHistory();
}

void CasesTab::ShowCounts()
{
    // Counts follow the model's filter, not the controls, so every caller hands the filter to the
    // model first.
    const CaseFilter filter = model_->Filter();
    counts_ = book_.Queries().StatusCounts(filter);
    int shown = 0;
    updating_ = true;
    for (int s = 0; s < CaseStatusCount; ++s) {
        const auto status = static_cast<CaseStatus>(s);
        statusBoxes_[std::size_t(s)]->setText(
            QStringLiteral("%1 %2").arg(QString::fromUtf8(CaseStatusText(status))).arg(counts_[std::size_t(s)]));
        // Only the shown statuses count toward shown. With 3, 5 and 2 cases and the second status
        // unchecked, shown is 5.
        if (Shows(filter, status))
            shown += counts_[std::size_t(s)];
    }
    // The shops under the other filters; the chosen one stays listed and chosen.
    CaseFilter all = filter;
    all.shopKey.clear();
    // With a shop chosen, the counts are asked again without it, so the all-shops entry totals
    // every shop. With no shop chosen, counts_ already holds those counts.
    const std::array<int, CaseStatusCount> everyShop = filter.shopKey.empty() ? counts_ : book_.Queries().StatusCounts(all);
    int total = 0;
    for (int s = 0; s < CaseStatusCount; ++s)
        if (Shows(filter, static_cast<CaseStatus>(s)))
            total += everyShop[std::size_t(s)];
    shownShops_ = {{std::string(), "全部店铺", total}};
    std::vector<ShopCount> top = book_.Queries().ShopCounts(filter, ShopsShown);
    // A chosen shop outside the top ShopsShown is added at the end with the filter's count, so it
    // stays listed and current; with no name, its key is shown.
    if (!filter.shopKey.empty() &&
        std::none_of(top.begin(), top.end(), [&](const ShopCount& shop) { return shop.key == filter.shopKey; }))
        top.push_back({filter.shopKey, {}, shown});
    shownShops_.insert(shownShops_.end(), top.begin(), top.end());
    // Clearing and setting the current item fire currentRowChanged, which updating_ keeps from
    // refiltering.
    shopList_->clear();
    for (const ShopCount& shop : shownShops_) {
        auto* item = new QListWidgetItem(
            QStringLiteral("%1（%2）").arg(ToQt(shop.name.empty() ? shop.key : shop.name)).arg(shop.cases), shopList_);
        item->setData(KeyRole, ToQt(shop.key));
        if (shop.key == filter.shopKey)
            shopList_->setCurrentItem(item);
    }
    updating_ = false;
    Say(QStringLiteral("显示 %1 个案件").arg(shown));
}

void CasesTab::ShowHistory()
{
    // After a reset the current index may be invalid or past the rows; RowAt then gives null and
    // the history is cleared.
    const CaseRow* row = model_->RowAt(table_->currentIndex().row());
    if (!row) {
        history_->clear();
        return;
    }
    QStringList lines;
    // The first line holds the item, its link and the evidence picture path when there is one; one
    // line per event from History follows.
    lines << ToQt(row->item + "  " + row->link + (row->evidence.isEmpty() ? "" : "  证据图片：" + FromQt(row->evidence)));
    for (const CaseEventRecord& event : book_.Queries().History(row->item))
        lines << EventLine(event);
    history_->setPlainText(lines.join(QLatin1Char('\n')));
}

void CasesTab::BookChanged()
{
    // Nothing is read while the tab is hidden; showEvent refreshes once if stale_ is set.
    if (!isVisible()) {
        stale_ = true;
        return;
    }
    // The table starts again from its top only when the seller is not down in it.
    const bool reading = table_->verticalScrollBar()->value() > 0 || table_->currentIndex().isValid();
    if (!reading) {
        Refresh();
        return;
    }
    ShowCounts();
    chart_->Show(book_.Queries().Timeline(), QDate::currentDate());
    // ShowCounts has just set the status line to the count, so the hint is appended to it.
    Say(status_->text() + QStringLiteral("；有新的记录，按“刷新”显示"));
}

void CasesTab::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (stale_)
        Refresh();
}

int CasesTab::Refile()
{
    // refile_days is read from the config file on each call.
    const int days = ProgramSettings(configPath_).RefileDays();
    const std::vector<DueCase> due = book_.Queries().DueForRefiling(days, QDateTime::currentDateTime());
    std::vector<OfferedLink> links;
    for (const DueCase& c : due)
        links.push_back({c.item, c.link});
    // Nothing is offered when no case is due or no offer function was given. added counts the
    // indices offer_ returns, which can be fewer than the due cases.
    const int added = due.empty() || !offer_ ? 0 : static_cast<int>(offer_(links).size());
    Say(QStringLiteral("再次投诉：投诉 %1 天后仍在盗用的 %2 个案件，已加入投诉列表 %3 个")
            .arg(days)
            .arg(due.size())
            .arg(added));
    return added;
}

void CasesTab::Export()
{
    // One export at a time; a second click while one runs does nothing.
    if (Exporting())
        return;
    // The chooser may call back after the tab is gone or after another export has started; the
    // QPointer guard and the second Exporting check cover both cases.
    choosePath_(this, [this, guard = QPointer<CasesTab>(this)](const QString& path) {
        if (!guard || Exporting())
            return;
        Say(QStringLiteral("正在导出案件……"));
        // The thread captures the book's path, a copy of the model's filter and the path by value,
        // so it uses none of the tab's widgets.
        export_.setFuture(QtConcurrent::run([book = book_.Path(), filter = model_->Filter(), path] {
            QString problem;
            const int cases = ExportCases(book, filter, path, &problem);
            // On failure the text is the problem; on success it is the path, which the finished
            // handler appends to its message.
            return std::pair(cases, cases < 0 ? problem : path);
        }));
    });
}

QString CasesTab::StatusText() const
{
    return status_->text();
}

void CasesTab::Say(const QString& line)
{
    // The tooltip repeats the whole line, since the label may wrap or cut it.
    status_->setText(line);
    status_->setToolTip(line);
}
