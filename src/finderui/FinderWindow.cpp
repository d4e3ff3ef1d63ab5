#include "finderui/FinderWindow.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>

#include "base/ProgramSettings.h"
#include "base/TextCodec.h"
#include "find/FinderSearch.h"
#include "cases/CaseBook.h"
#include "find/LinkBox.h"
#include "finderui/CasesTab.h"
#include "finderui/OriginalsPicker.h"
#include "finderui/RecheckTab.h"
#include "finderui/SearchTab.h"
#include "finderui/WatchMarksBar.h"
#include "finderui/WatchTab.h"
#include "cases/WatchList.h"

namespace {

// Stops the work under way when the window is closed; the window itself stays for the next showing.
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

FinderWindow::FinderWindow(FinderContext context) : context_(std::move(context))
{
    CaseBook* book = context_.book;
    handOver_ = std::make_unique<LinkHandOver>(
        LinkHandOver::Box{context_.linkBoxText, context_.setLinkBoxText}, context_.dataDirectory,
        [book](const std::string& itemNumber, const SellerShop* shop) {
            if (!book)
                return false;
            if (shop && shop->Known())
                return book->IsAuthorised(ShopRef{shop->id, shop->link, shop->name});
            const std::optional<CaseRow> known = book->Queries().Case(itemNumber);
            return known && known->status == CaseStatus::Authorised;
        });
}

FinderWindow::~FinderWindow()
{
    Close();
}

CasesTab* FinderWindow::Cases() const
{
    return cases_;
}

WatchTab* FinderWindow::Watches() const
{
    return watches_;
}

void FinderWindow::ShowNewCases()
{
    Show();
    if (!cases_ || !tabs_)
        return;
    tabs_->setCurrentWidget(cases_);
    CaseFilter filter;
    filter.mark = int(CaseMark::New);
    cases_->SetFilter(filter);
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

void FinderWindow::ShowBehind()
{
    if (!window_)
        Build();
    if (window_->isVisible() && !window_->isMinimized())
        return;
    window_->setAttribute(Qt::WA_ShowWithoutActivating);
    window_->showNormal();
    window_->setAttribute(Qt::WA_ShowWithoutActivating, false);
}

void FinderWindow::Stop()
{
    if (search_ && search_->Running())
        search_->Stop();
    if (recheck_ && recheck_->Running())
        recheck_->Stop();
}

void FinderWindow::Close()
{
    Stop();
    recheck_.reset();
    search_.reset();
    originals_.reset();
    view_.CloseView();
    itemView_.CloseView();
    window_.reset();
    working_ = false;
}

void FinderWindow::Build()
{
    window_ = std::make_unique<QWidget>(nullptr, Qt::Window);
    QWidget* window = window_.get();
    window->setWindowTitle(QStringLiteral("查找盗图"));
    window->setAccessibleName(QStringLiteral("查找盗图"));
    window->resize(1240, 780);
    window->installEventFilter(new CloseWatch(window, [this] { Stop(); }));

    auto* split = new QSplitter(Qt::Horizontal, window);
    auto* outer = new QHBoxLayout(window);
    outer->setContentsMargins(6, 6, 6, 6);
    outer->addWidget(split);

    auto* left = new QWidget(split);
    auto* column = new QVBoxLayout(left);
    column->setContentsMargins(0, 0, 0, 0);
    originals_ = std::make_unique<OriginalsPicker>(left, column);
    originals_->status = [this](const std::string& line) { ShowStatus(line); };
    originals_->iconReady = [this](const QString& path) {
        if (search_)
            search_->OriginalIconReady(path);
    };

    auto* progressRow = new QHBoxLayout;
    stop_ = new QPushButton(QStringLiteral("停止"), left);
    stop_->setAccessibleName(stop_->text());
    stop_->setEnabled(false);
    progress_ = new QProgressBar(left);
    progress_->setAccessibleName(QStringLiteral("进度"));
    progress_->setRange(0, 1);
    progress_->setValue(0);
    progress_->setFormat(QStringLiteral("页面 0 · 图片 0"));
    progressRow->addWidget(stop_);
    progressRow->addWidget(progress_, 1);
    column->addLayout(progressRow);
    status_ = new QLabel(left);
    status_->setAccessibleName(QStringLiteral("状态"));
    status_->setWordWrap(true);
    column->addWidget(status_);

    // The search's results and the re-check's, each on a page of its own.
    tabs_ = new QTabWidget(left);
    tabs_->setAccessibleName(QStringLiteral("结果"));
    column->addWidget(tabs_, 1);

    // Two browsers: the one above is the seller's (log-in, the page to scan, the search by
    // picture, the listings); below, item pages are read beside it.
    auto* browsers = new QSplitter(Qt::Vertical, split);
    const ProgramSettings settings(context_.configPath);
    auto* top = new QWidget(browsers);
    auto* topColumn = new QVBoxLayout(top);
    topColumn->setContentsMargins(0, 0, 0, 0);
    view_.Create(top, 0, 0, 560, 440, ViewStyle::None, 0, KeywordSearchUrl(settings.FindKeywordUrl(), ""));
    view_.Silent(true);
    view_.GetHandle()->setAccessibleName(QStringLiteral("浏览器"));
    topColumn->addWidget(view_.GetHandle());
    auto* bottom = new QWidget(browsers);
    auto* bottomColumn = new QVBoxLayout(bottom);
    bottomColumn->setContentsMargins(0, 0, 0, 0);
    itemView_.Create(bottom, 0, 0, 560, 300, ViewStyle::None, 0);
    itemView_.Silent(true);
    itemView_.GetHandle()->setAccessibleName(QStringLiteral("宝贝页"));
    bottomColumn->addWidget(itemView_.GetHandle());
    browsers->setStretchFactor(0, 3);
    browsers->setStretchFactor(1, 2);
    browsers->setSizes({440, 300});
    browsers->setChildrenCollapsible(false);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    lanes_.Clear();
    lanes_.Add(view_);
    lanes_.Add(itemView_);

    search_ = std::make_unique<SearchTab>(*this);
    tabs_->addTab(search_->Page(), QStringLiteral("查找结果"));
    recheck_ = std::make_unique<RecheckTab>(*this);
    tabs_->addTab(recheck_->Page(), QStringLiteral("复查已投诉"));
    if (context_.book) {
        cases_ = new CasesTab(
            *context_.book, [this](const std::vector<OfferedLink>& links) { return handOver_->AddLinks(links); },
            context_.configPath);
        tabs_->addTab(cases_, QStringLiteral("案件"));
    }
    if (context_.watches) {
        watches_ = new WatchTab(*context_.watches);
        tabs_->addTab(watches_, QStringLiteral("监控"));
    }
    QObject::connect(stop_, &QPushButton::clicked, window, [this] { Stop(); });

    // The set images are the originals to begin with.
    std::vector<QString> initial;
    if (context_.setImages)
        for (const std::string& path : context_.setImages())
            if (!path.empty())
                initial.push_back(ToQt(path));
    originals_->Add(initial);
}

std::vector<QString> FinderWindow::Originals() const
{
    return originals_ ? originals_->Paths() : std::vector<QString>{};
}

QIcon FinderWindow::OriginalIcon(const QString& path) const
{
    return originals_ ? originals_->Icon(path) : QIcon();
}

QString FinderWindow::StatusText() const
{
    return status_ ? status_->text() : QString();
}

void FinderWindow::ShowStatus(const std::string& line)
{
    if (status_)
        status_->setText(ToQt(line));
}

void FinderWindow::ShowProgress(int done, int total, const QString& text)
{
    if (!progress_)
        return;
    progress_->setRange(0, std::max(1, total));
    progress_->setValue(done);
    progress_->setFormat(text);
}

void FinderWindow::WorkStarted()
{
    SetWorking(true);
}

void FinderWindow::WorkEnded()
{
    SetWorking(false);
}

void FinderWindow::SetWorking(bool working)
{
    working_ = working;
    if (stop_)
        stop_->setEnabled(working);
    if (originals_)
        originals_->SetEnabled(!working);
    if (search_)
        search_->SetWorking(working);
    if (recheck_)
        recheck_->SetWorking(working);
}
