#include "shell/FinderWindow.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDateEdit>
#include <QDateTime>
#include <QDirIterator>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QSplitter>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <unordered_set>

#include "base/ItemNumbers.h"
#include "base/ProgramInfo.h"
#include "base/ProgramSettings.h"
#include "base/TextCodec.h"
#include "base/TextSplit.h"
#include "browser/BrowserPage.h"
#include "browser/PageDriver.h"
#include "find/FindsFile.h"
#include "find/ItemEvidence.h"
#include "find/PageLoad.h"
#include "find/RechecksFile.h"
#include "images/EvidenceFile.h"
#include "images/Thumbnail.h"
#include "shell/EvidenceDialog.h"

namespace {

constexpr int IconSide = 64;
constexpr const char* PictureFilter = "图片 (*.jpg *.jpeg *.png *.webp *.bmp *.gif)";

enum Column { Tick, Candidate, Original, Similarity, Conclusion, Link, Title, Evidence, Columns };

const char* MarkText(ItemMark mark)
{
    switch (mark) {
    case ItemMark::OwnItem:
        return "自己的商品";
    case ItemMark::Complained:
        return "已投诉";
    case ItemMark::InBox:
        return "已在列表中";
    case ItemMark::None:
        break;
    }
    return "";
}

// A preview of a picture file, the side at most IconSide, within the decode budget.
QIcon FileIcon(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QImage picture = LoadPictureHandle(&file);
    if (picture.isNull())
        return {};
    return QIcon(QPixmap::fromImage(picture.scaled(IconSide, IconSide, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

// At most a few reasons, so the status line stays one line.
std::string JoinedProblems(const std::vector<std::string>& problems)
{
    constexpr std::size_t Shown = 3;
    std::string text;
    for (std::size_t i = 0; i < problems.size() && i < Shown; ++i)
        text += (i ? "；" : "") + problems[i];
    if (problems.size() > Shown)
        text += "；等 " + std::to_string(problems.size()) + " 个";
    return text;
}

QPushButton* Button(const char* text, QWidget* parent)
{
    auto* button = new QPushButton(QString::fromUtf8(text), parent);
    button->setAccessibleName(button->text());
    return button;
}

// A row of buttons, left-aligned, below what the column holds.
std::vector<QPushButton*> AddButtonRow(QVBoxLayout* column, QWidget* parent, std::initializer_list<const char*> texts)
{
    auto* row = new QHBoxLayout;
    std::vector<QPushButton*> buttons;
    for (const char* text : texts) {
        buttons.push_back(Button(text, parent));
        row->addWidget(buttons.back());
    }
    row->addStretch();
    column->addLayout(row);
    return buttons;
}

// Stops the search when the window is closed; the window itself stays for the next showing.
class CloseWatch : public QObject {
public:
    CloseWatch(QObject* parent, std::function<void()> closed) : QObject(parent), closed_(std::move(closed)) {}
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Close && closed_)
            closed_();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> closed_;
};

} // namespace

FinderWindow::FinderWindow(Context context) : context_(std::move(context)) {}

FinderWindow::~FinderWindow()
{
    Close();
}

QWidget* FinderWindow::Window() const
{
    return window_.get();
}

void FinderWindow::Show()
{
    if (!window_)
        Build();
    window_->show();
    window_->raise();
    window_->activateWindow();
}

void FinderWindow::Close()
{
    StopSearch();
    view_.CloseView();
    window_.reset();
}

void FinderWindow::Build()
{
    window_ = std::make_unique<QWidget>(nullptr, Qt::Window);
    QWidget* window = window_.get();
    window->setWindowTitle(QStringLiteral("查找盗图"));
    window->setAccessibleName(QStringLiteral("查找盗图"));
    window->resize(1240, 780);
    window->installEventFilter(new CloseWatch(window, [this] { StopSearch(); }));

    auto* split = new QSplitter(Qt::Horizontal, window);
    auto* outer = new QHBoxLayout(window);
    outer->setContentsMargins(6, 6, 6, 6);
    outer->addWidget(split);

    auto* left = new QWidget(split);
    auto* column = new QVBoxLayout(left);
    column->setContentsMargins(0, 0, 0, 0);

    auto* originalsLabel = new QLabel(QStringLiteral("原图："), left);
    column->addWidget(originalsLabel);
    originalList_ = new QListWidget(left);
    originalList_->setViewMode(QListView::IconMode);
    originalList_->setIconSize(QSize(IconSide, IconSide));
    originalList_->setFixedHeight(IconSide + 34);
    originalList_->setFlow(QListView::LeftToRight);
    originalList_->setWrapping(false);
    originalList_->setAccessibleName(QStringLiteral("原图"));
    column->addWidget(originalList_);
    const std::vector<QPushButton*> originalButtons = AddButtonRow(column, left, {"添加图片", "添加文件夹", "移除原图"});

    auto* sources = new QHBoxLayout;
    auto* keywordsLabel = new QLabel(QStringLiteral("搜索词"), left);
    keywords_ = new QLineEdit(left);
    keywords_->setAccessibleName(QStringLiteral("搜索词"));
    keywordsLabel->setBuddy(keywords_);
    imageSearch_ = new QCheckBox(QStringLiteral("以图搜索"), left);
    imageSearch_->setAccessibleName(imageSearch_->text());
    currentPage_ = new QCheckBox(QStringLiteral("扫描当前网页"), left);
    currentPage_->setAccessibleName(currentPage_->text());
    auto* pagesLabel = new QLabel(QStringLiteral("页数"), left);
    pages_ = new QSpinBox(left);
    pages_->setRange(1, 10);
    pages_->setValue(ProgramSettings(context_.configPath).FindPages());
    pages_->setAccessibleName(QStringLiteral("页数"));
    pagesLabel->setBuddy(pages_);
    sources->addWidget(keywordsLabel);
    sources->addWidget(keywords_, 1);
    sources->addWidget(imageSearch_);
    sources->addWidget(currentPage_);
    sources->addWidget(pagesLabel);
    sources->addWidget(pages_);
    column->addLayout(sources);

    auto* searchRow = new QHBoxLayout;
    start_ = Button("开始查找", left);
    stop_ = Button("停止", left);
    stop_->setEnabled(false);
    progress_ = new QProgressBar(left);
    progress_->setAccessibleName(QStringLiteral("进度"));
    progress_->setRange(0, 1);
    progress_->setValue(0);
    progress_->setFormat(QStringLiteral("页面 0 · 图片 0"));
    searchRow->addWidget(start_);
    searchRow->addWidget(stop_);
    searchRow->addWidget(progress_, 1);
    column->addLayout(searchRow);
    status_ = new QLabel(left);
    status_->setAccessibleName(QStringLiteral("状态"));
    status_->setWordWrap(true);
    column->addWidget(status_);

    // The search's results and the re-check's, each on a page of its own.
    tabs_ = new QTabWidget(left);
    tabs_->setAccessibleName(QStringLiteral("结果"));
    column->addWidget(tabs_, 1);
    auto* findPage = new QWidget;
    auto* findColumn = new QVBoxLayout(findPage);
    table_ = new QTableWidget(0, Columns, findPage);
    table_->setAccessibleName(QStringLiteral("查找结果"));
    table_->setHorizontalHeaderLabels({QStringLiteral("选择"), QStringLiteral("候选图片"), QStringLiteral("原图"),
                                       QStringLiteral("相似度"), QStringLiteral("结论"), QStringLiteral("链接"),
                                       QStringLiteral("标题"), QStringLiteral("证据")});
    table_->horizontalHeaderItem(Evidence)->setData(Qt::AccessibleTextRole, QStringLiteral("证据图片"));
    table_->setIconSize(QSize(IconSide, IconSide));
    table_->verticalHeader()->setDefaultSectionSize(IconSide + 8);
    table_->verticalHeader()->hide();
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->horizontalHeader()->setSectionResizeMode(Title, QHeaderView::Stretch);
    table_->setColumnWidth(Tick, 84);
    table_->setColumnWidth(Candidate, IconSide + 12);
    table_->setColumnWidth(Original, IconSide + 12);
    table_->setColumnWidth(Similarity, 56);
    table_->setColumnWidth(Conclusion, 110);
    table_->setColumnWidth(Link, 220);
    table_->setColumnWidth(Evidence, 60);
    findColumn->addWidget(table_, 1);

    const std::vector<QPushButton*> resultButtons = AddButtonRow(findColumn, findPage, {"打开", "加入投诉列表", "导出"});
    tabs_->addTab(findPage, QStringLiteral("查找结果"));
    BuildRecheck();

    auto* right = new QWidget(split);
    auto* rightColumn = new QVBoxLayout(right);
    rightColumn->setContentsMargins(0, 0, 0, 0);
    const ProgramSettings settings(context_.configPath);
    view_.Create(right, 0, 0, 560, 740, ViewStyle::None, 0, KeywordSearchUrl(settings.FindKeywordUrl(), ""));
    view_.Silent(true);
    rightColumn->addWidget(view_.GetHandle());
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);

    QObject::connect(originalButtons[0], &QPushButton::clicked, [this] { ChoosePictures(); });
    QObject::connect(originalButtons[1], &QPushButton::clicked, [this] { ChooseFolder(); });
    QObject::connect(originalButtons[2], &QPushButton::clicked, [this] { RemoveOriginal(); });
    QObject::connect(start_, &QPushButton::clicked, [this] { StartSearch(); });
    QObject::connect(stop_, &QPushButton::clicked, [this] { StopSearch(); });
    QObject::connect(resultButtons[0], &QPushButton::clicked, [this] { OpenSelected(); });
    QObject::connect(resultButtons[1], &QPushButton::clicked, [this] { AddTickedToLinkBox(); });
    QObject::connect(resultButtons[2], &QPushButton::clicked, [this] { Export(); });

    // The set images are the originals to begin with.
    std::vector<QString> initial;
    if (context_.setImages)
        for (const std::string& path : context_.setImages())
            if (!path.empty())
                initial.push_back(ToQt(path));
    AddOriginals(initial);
}

void FinderWindow::AddOriginals(const std::vector<QString>& paths)
{
    for (const QString& path : paths) {
        if (std::find(originals_.begin(), originals_.end(), path) != originals_.end())
            continue;
        originals_.push_back(path);
        if (originalList_) {
            auto* entry = new QListWidgetItem(FileIcon(path), QFileInfo(path).fileName(), originalList_);
            entry->setToolTip(path);
        }
    }
}

void FinderWindow::ChoosePictures()
{
    const QStringList files = QFileDialog::getOpenFileNames(window_.get(), QStringLiteral("选择原图"), QString(),
                                                            QString::fromUtf8(PictureFilter));
    AddOriginals(std::vector<QString>(files.begin(), files.end()));
}

void FinderWindow::ChooseFolder()
{
    const QString folder = QFileDialog::getExistingDirectory(window_.get(), QStringLiteral("选择原图所在的文件夹"));
    if (folder.isEmpty())
        return;
    std::vector<QString> found;
    QDirIterator it(folder, {QStringLiteral("*.jpg"), QStringLiteral("*.jpeg"), QStringLiteral("*.png"),
                             QStringLiteral("*.webp"), QStringLiteral("*.bmp"), QStringLiteral("*.gif")},
                    QDir::Files | QDir::Readable, QDirIterator::Subdirectories);
    while (it.hasNext())
        found.push_back(it.next());
    std::sort(found.begin(), found.end());
    AddOriginals(found);
}

void FinderWindow::RemoveOriginal()
{
    if (!originalList_)
        return;
    const int row = originalList_->currentRow();
    if (row < 0 || row >= int(originals_.size()))
        return;
    originals_.erase(originals_.begin() + row);
    delete originalList_->takeItem(row);
}

// The own item, the history's items (read from the history page in the finder's
// browser) and the link box's items are marked, never ticked.
FinderExclusions FinderWindow::Exclusions()
{
    FinderExclusions exclusions;
    const ProgramSettings settings(context_.configPath);
    exclusions.ownItem = ItemNumberOfLink(settings.Read("my_line"));
    Status("正在读取投诉记录");
    // The page the seller has open comes back afterwards: it may be a source of its own.
    const std::string shown = view_.Page() ? FromQt(view_.Page()->url().toString()) : std::string();
    if (LoadPage(view_, settings.ServiceUrl(HistoryPagePath)).empty()) {
        PageDriver driver;
        driver.AttachToWindow(view_.GetHandle());
        exclusions.complained = ComplainedItemNumbers(driver.ReadPage("innerText"));
    }
    if (!shown.empty() && shown.rfind("http", 0) == 0)
        LoadPage(view_, shown);
    if (context_.linkBoxText)
        for (const std::string& line : SplitCrLf(context_.linkBoxText()))
            if (const std::string number = ItemNumberOfLink(line); !number.empty())
                exclusions.inBox.insert(number);
    return exclusions;
}

void FinderWindow::StartSearch()
{
    if (!window_ || Busy())
        return;
    if (originals_.empty()) {
        Status("请先添加原图");
        return;
    }
    FinderSources sources;
    sources.keywords = FromQt(keywords_->text().trimmed());
    sources.imageSearch = imageSearch_->isChecked();
    sources.currentPage = currentPage_->isChecked();
    sources.pages = pages_->value();
    if (sources.keywords.empty() && !sources.imageSearch && !sources.currentPage) {
        Status("请填写搜索词，或勾选“以图搜索”或“扫描当前网页”");
        return;
    }
    const ProgramSettings settings(context_.configPath);
    FinderSettings where;
    where.keywordUrl = settings.FindKeywordUrl();
    where.imageUrl = settings.FindImageUrl();

    items_.clear();
    table_->setRowCount(0);
    SetWorking(true);
    search_ = std::make_unique<FinderSearch>(*this);
    const FinderExclusions exclusions = Exclusions();
    Status("正在查找");
    search_->Run(originals_, sources, where, exclusions);
    // The window may have gone while the search ran (the program closing).
    if (!window_)
        return;
    SetWorking(false);
    int copies = 0, suspects = 0;
    for (const FoundItem& item : items_) {
        copies += item.match.verdict == Verdict::Copy;
        suspects += item.match.verdict == Verdict::Suspect;
    }
    const QString saved = Export();
    Status("查找完毕：盗图 " + std::to_string(copies) + " 个，疑似 " + std::to_string(suspects) + " 个" +
           (saved.isEmpty() ? std::string() : "。已保存：" + FromQt(saved)));
}

void FinderWindow::StopSearch()
{
    if (search_ && search_->Running())
        search_->Stop();
    if (recheck_ && recheck_->Running())
        recheck_->Stop();
}

void FinderWindow::SetWorking(bool working)
{
    start_->setEnabled(!working);
    if (recheckStart_)
        recheckStart_->setEnabled(!working);
    stop_->setEnabled(working);
}

void FinderWindow::OpenSelected()
{
    if (!table_)
        return;
    const int row = table_->currentRow();
    if (row >= 0 && row < int(items_.size()))
        view_.Navigate(items_[row].link);
}

int FinderWindow::AddTickedToLinkBox()
{
    std::vector<std::pair<std::string, std::string>> links;
    std::vector<const FoundItem*> ticked;
    for (int row = 0; table_ && row < table_->rowCount() && row < int(items_.size()); ++row) {
        if (const QTableWidgetItem* tick = table_->item(row, Tick); tick && tick->checkState() == Qt::Checked) {
            links.emplace_back(items_[row].itemNumber, items_[row].link);
            ticked.push_back(&items_[row]);
        }
    }
    std::vector<FoundItem> addedItems;
    for (std::size_t k : AppendToLinkBox(links))
        addedItems.push_back(*ticked[k]);
    // Each added link gets its evidence picture, which the run uploads as its complaint image.
    const EvidenceSaving saving =
        SaveEvidenceOf(addedItems, context_.dataDirectory, ProgramSettings(context_.configPath).Read("my_line"));
    std::string line = "已加入投诉列表：" + std::to_string(addedItems.size()) + " 个链接";
    if (saving.saved > 0)
        line += "；证据图片已保存 " + std::to_string(saving.saved) + " 张";
    if (!saving.problems.empty())
        line += "；证据图片没有保存：" + JoinedProblems(saving.problems);
    Status(line);
    for (int row = 0; table_ && row < int(items_.size()); ++row)
        ShowEvidenceButton(row, items_[row]);
    return static_cast<int>(addedItems.size());
}

std::vector<std::size_t> FinderWindow::AppendToLinkBox(const std::vector<std::pair<std::string, std::string>>& links)
{
    std::vector<std::size_t> added;
    if (!context_.linkBoxText || !context_.setLinkBoxText)
        return added;
    std::string box = context_.linkBoxText();
    std::unordered_set<std::string> there;
    for (const std::string& line : SplitCrLf(box))
        there.insert(ItemNumberOfLink(line).empty() ? line : ItemNumberOfLink(line));
    if (!box.empty() && !box.ends_with("\r\n"))
        box += "\r\n";
    for (std::size_t k = 0; k < links.size(); ++k) {
        const auto& [itemNumber, link] = links[k];
        const std::string key = itemNumber.empty() ? link : itemNumber;
        if (!there.insert(key).second)
            continue;
        box += link + "\r\n";
        added.push_back(k);
    }
    if (!added.empty())
        context_.setLinkBoxText(box);
    return added;
}

QString FinderWindow::Export()
{
    QString problem;
    const QString path = SaveFinds(context_.dataDirectory, items_, QDateTime::currentDateTime(), &problem);
    if (path.isEmpty())
        Status("查找结果没有保存：" + FromQt(problem));
    else
        Status("查找结果已保存：" + FromQt(path));
    return path;
}

QString FinderWindow::StatusText() const
{
    return status_ ? status_->text() : QString();
}

void FinderWindow::ItemFound(const FoundItem& item)
{
    if (!table_)
        return;
    // The user's own ticks stay as they are.
    for (int row = 0; row < table_->rowCount() && row < int(items_.size()); ++row)
        if (const QTableWidgetItem* tick = table_->item(row, Tick); tick && (tick->flags() & Qt::ItemIsUserCheckable))
            items_[row].ticked = tick->checkState() == Qt::Checked;
    const auto same = std::find_if(items_.begin(), items_.end(),
                                   [&item](const FoundItem& known) { return known.itemNumber == item.itemNumber; });
    if (same == items_.end())
        items_.push_back(item);
    else
        *same = item;
    SortRows();
}

void FinderWindow::SortRows()
{
    std::stable_sort(items_.begin(), items_.end(), [](const FoundItem& a, const FoundItem& b) {
        return a.match.similarity > b.match.similarity;
    });
    table_->setRowCount(int(items_.size()));
    for (int row = 0; row < int(items_.size()); ++row)
        ShowRow(row, items_[row]);
}

void FinderWindow::ShowRow(int row, const FoundItem& item)
{
    auto* tick = new QTableWidgetItem(QString::fromUtf8(MarkText(item.mark)));
    if (item.mark == ItemMark::None) {
        tick->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        tick->setCheckState(item.ticked ? Qt::Checked : Qt::Unchecked);
    } else {
        tick->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    }
    table_->setItem(row, Tick, tick);
    auto* candidate = new QTableWidgetItem;
    if (!item.picture.isNull())
        candidate->setIcon(QIcon(QPixmap::fromImage(
            item.picture.scaled(IconSide, IconSide, Qt::KeepAspectRatio, Qt::SmoothTransformation))));
    candidate->setToolTip(ToQt(item.pictureUrl));
    table_->setItem(row, Candidate, candidate);
    auto* original = new QTableWidgetItem;
    if (!item.match.originalName.isEmpty()) {
        original->setIcon(FileIcon(item.match.originalName));
        original->setToolTip(item.match.originalName);
    }
    table_->setItem(row, Original, original);
    auto* similarity = new QTableWidgetItem;
    similarity->setData(Qt::DisplayRole, item.match.similarity);
    table_->setItem(row, Similarity, similarity);
    QString conclusion = QString::fromUtf8(VerdictText(item.match.verdict));
    if (!item.match.note.isEmpty())
        conclusion += QStringLiteral("（%1）").arg(item.match.note);
    table_->setItem(row, Conclusion, new QTableWidgetItem(conclusion));
    table_->setItem(row, Link, new QTableWidgetItem(ToQt(item.link)));
    table_->setItem(row, Title, new QTableWidgetItem(ToQt(item.title)));
    ShowEvidenceButton(row, item);
}

void FinderWindow::ShowEvidenceButton(int row, const FoundItem& item)
{
    const QString saved = EvidencePath(context_.dataDirectory, item.itemNumber);
    auto* button = new QPushButton(QFileInfo::exists(saved) ? QStringLiteral("查看") : QStringLiteral("预览"));
    button->setAccessibleName(QStringLiteral("证据图片 ") + ToQt(item.itemNumber));
    button->setEnabled(QFileInfo::exists(saved) || (!item.pictureBytes.isEmpty() && !item.match.originalName.isEmpty()));
    const std::string number = item.itemNumber;
    QObject::connect(button, &QPushButton::clicked, [this, number] { ShowEvidence(number); });
    table_->setCellWidget(row, Evidence, button);
}

void FinderWindow::ShowEvidence(const std::string& itemNumber)
{
    const auto item = std::find_if(items_.begin(), items_.end(),
                                   [&](const FoundItem& known) { return known.itemNumber == itemNumber; });
    QString problem;
    if (item != items_.end() && !ShowEvidenceDialog(window_.get(), *item, context_.dataDirectory,
                                                    ProgramSettings(context_.configPath).Read("my_line"), &problem))
        Status("证据图片不能显示：" + FromQt(problem));
}

void FinderWindow::Progress(const FinderProgress& progress)
{
    if (!progress_)
        return;
    const int total = progress.picturesMatched + progress.picturesWaiting;
    progress_->setRange(0, std::max(1, total));
    progress_->setValue(progress.picturesMatched);
    progress_->setFormat(QStringLiteral("页面 %1 · 图片 %2/%3")
                             .arg(progress.pagesRead)
                             .arg(progress.picturesMatched)
                             .arg(total));
}

void FinderWindow::Status(const std::string& line)
{
    if (status_)
        status_->setText(ToQt(line));
}

// ---- The re-check of filed complaints ----------------------------------------------

namespace {

enum RecheckColumn { RecheckTick, RecheckLink, RecheckFiled, RecheckOutcomeColumn, RecheckSimilarity, RecheckPicture,
                     RecheckColumns };

// Filed complaints are looked at again from this many days back unless the seller picks another date.
constexpr int RecheckDays = 30;

} // namespace

void FinderWindow::BuildRecheck()
{
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    auto* row = new QHBoxLayout;
    auto* fromLabel = new QLabel(QStringLiteral("投诉日期从"), page);
    recheckFrom_ = new QDateEdit(QDate::currentDate().addDays(-RecheckDays), page);
    recheckFrom_->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    recheckFrom_->setCalendarPopup(true);
    recheckFrom_->setMinimumWidth(120);
    recheckFrom_->setAccessibleName(QStringLiteral("投诉日期从"));
    fromLabel->setBuddy(recheckFrom_);
    recheckStart_ = Button("复查已投诉", page);
    row->addWidget(fromLabel);
    row->addWidget(recheckFrom_);
    row->addWidget(recheckStart_);
    row->addStretch();
    column->addLayout(row);

    recheckTable_ = new QTableWidget(0, RecheckColumns, page);
    recheckTable_->setAccessibleName(QStringLiteral("复查结果"));
    recheckTable_->setHorizontalHeaderLabels({QStringLiteral("选择"), QStringLiteral("链接"), QStringLiteral("投诉日期"),
                                              QStringLiteral("复查结论"), QStringLiteral("相似度"),
                                              QStringLiteral("候选图片")});
    recheckTable_->setIconSize(QSize(IconSide, IconSide));
    recheckTable_->verticalHeader()->setDefaultSectionSize(IconSide + 8);
    recheckTable_->verticalHeader()->hide();
    recheckTable_->setSelectionBehavior(QAbstractItemView::SelectRows);
    recheckTable_->setSelectionMode(QAbstractItemView::SingleSelection);
    recheckTable_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    recheckTable_->horizontalHeader()->setStretchLastSection(true);
    recheckTable_->setColumnWidth(RecheckTick, 40);
    recheckTable_->setColumnWidth(RecheckLink, 200);
    recheckTable_->setColumnWidth(RecheckFiled, 118);
    recheckTable_->setColumnWidth(RecheckOutcomeColumn, 124);
    recheckTable_->setColumnWidth(RecheckSimilarity, 50);
    column->addWidget(recheckTable_, 1);
    const std::vector<QPushButton*> buttons = AddButtonRow(column, page, {"加入投诉列表"});
    tabs_->addTab(page, QStringLiteral("复查已投诉"));

    QObject::connect(recheckStart_, &QPushButton::clicked, [this] { StartRecheck(); });
    QObject::connect(buttons[0], &QPushButton::clicked, [this] { AddRecheckedToLinkBox(); });
}

void FinderWindow::StartRecheck()
{
    if (!window_ || Busy())
        return;
    if (originals_.empty()) {
        Status("请先添加原图");
        return;
    }
    const QDate since = recheckFrom_->date();
    const std::vector<FiledComplaint> filed = FiledComplaints(context_.dataDirectory, since);
    tabs_->setCurrentWidget(recheckTable_->parentWidget());
    if (filed.empty()) {
        Status("从 " + FromQt(since.toString(QStringLiteral("yyyy-MM-dd"))) + " 起没有投诉成功的链接");
        return;
    }
    rechecks_.clear();
    recheckTable_->setRowCount(0);
    SetWorking(true);
    recheck_ = std::make_unique<RecheckSearch>(static_cast<RecheckHost&>(*this));
    recheck_->Run(originals_, filed, context_.dataDirectory + QStringLiteral("/evidence"));
    // The window may have gone while the re-check ran (the program closing).
    if (!window_)
        return;
    SetWorking(false);
    const std::string summary = FromQt(StatusText());
    QString problem;
    const QString saved = SaveRechecks(context_.dataDirectory, rechecks_, QDateTime::currentDateTime(), &problem);
    Status(summary + (saved.isEmpty() ? "。复查结果没有保存：" + FromQt(problem) : "。已保存：" + FromQt(saved)));
}

int FinderWindow::AddRecheckedToLinkBox()
{
    std::vector<std::pair<std::string, std::string>> links;
    for (int row = 0; recheckTable_ && row < recheckTable_->rowCount() && row < int(rechecks_.size()); ++row)
        if (const QTableWidgetItem* tick = recheckTable_->item(row, RecheckTick); tick && tick->checkState() == Qt::Checked)
            links.emplace_back(rechecks_[row].complaint.itemNumber, rechecks_[row].complaint.link);
    const int added = static_cast<int>(AppendToLinkBox(links).size());
    Status("已加入投诉列表：" + std::to_string(added) + " 个链接");
    return added;
}

void FinderWindow::ItemRechecked(const RecheckItem& item)
{
    if (!recheckTable_)
        return;
    rechecks_.push_back(item);
    const int row = recheckTable_->rowCount();
    recheckTable_->setRowCount(row + 1);
    ShowRecheckRow(row, item);
}

void FinderWindow::ShowRecheckRow(int row, const RecheckItem& item)
{
    const bool copied = item.outcome == RecheckOutcome::StillCopied;
    auto* tick = new QTableWidgetItem;
    // Only a link still copied is worth filing again.
    if (copied) {
        tick->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        tick->setCheckState(item.ticked ? Qt::Checked : Qt::Unchecked);
    } else {
        tick->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    }
    recheckTable_->setItem(row, RecheckTick, tick);
    recheckTable_->setItem(row, RecheckLink, new QTableWidgetItem(ToQt(item.complaint.link)));
    recheckTable_->setItem(row, RecheckFiled,
                           new QTableWidgetItem(item.complaint.filed.toString(QStringLiteral("yyyy-MM-dd HH:mm"))));
    QString outcome = QString::fromUtf8(RecheckOutcomeText(item.outcome));
    if (copied)
        outcome += QStringLiteral("（%1）").arg(QString::fromUtf8(VerdictText(item.match.verdict)));
    auto* outcomeItem = new QTableWidgetItem(outcome);
    outcomeItem->setToolTip(ToQt(item.reason));
    recheckTable_->setItem(row, RecheckOutcomeColumn, outcomeItem);
    auto* similarity = new QTableWidgetItem;
    if (copied)
        similarity->setData(Qt::DisplayRole, item.match.similarity);
    recheckTable_->setItem(row, RecheckSimilarity, similarity);
    auto* picture = new QTableWidgetItem;
    if (!item.picture.isNull())
        picture->setIcon(QIcon(QPixmap::fromImage(
            item.picture.scaled(IconSide, IconSide, Qt::KeepAspectRatio, Qt::SmoothTransformation))));
    picture->setToolTip(ToQt(item.pictureUrl));
    recheckTable_->setItem(row, RecheckPicture, picture);
}

void FinderWindow::Progress(const RecheckProgress& progress)
{
    if (!progress_)
        return;
    progress_->setRange(0, std::max(1, progress.total));
    progress_->setValue(progress.checked);
    progress_->setFormat(QStringLiteral("复查 %1/%2").arg(progress.checked).arg(progress.total));
}
