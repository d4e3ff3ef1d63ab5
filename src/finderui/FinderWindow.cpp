#include "finderui/FinderWindow.h"

#include <QCloseEvent>
#include <functional>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTableView>
#include <QSplitter>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>

#include "base/ItemNumbers.h"
#include "base/ProgramSettings.h"
#include "base/TextCodec.h"
#include "find/FinderSearch.h"
#include "cases/CaseBook.h"
#include "find/LinkBox.h"
#include "find/MatchEngineKeeper.h"
#include "finderui/CasesTab.h"
#include "finderui/OriginalsPicker.h"
#include "finderui/RecheckTab.h"
#include "finderui/ResultTable.h"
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

// Tells of one kind of event on the watched object, which goes on as usual.
class EventWatch : public QObject {
public:
    EventWatch(QObject* parent, QEvent::Type type, std::function<void()> seen)
        : QObject(parent), type_(type), seen_(std::move(seen))
    {
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == type_ && seen_)
            seen_();
        return QObject::eventFilter(watched, event);
    }

private:
    QEvent::Type type_;
    std::function<void()> seen_;
};

// The originals' column: two previews side by side with their names.
constexpr int OriginalsWidth = 2 * (OriginalsPicker::IconSide + 26) + 30;
// The browsers are never narrowed below this by the window's own sizing.
constexpr int LeastBrowserWidth = 280;

} // namespace

FinderWindow::FinderWindow(FinderContext context) : context_(std::move(context))
{
    CaseBook* book = context_.book;
    // A link handed over without its shop (a case's, a re-check's) is checked by the shop its case records.
    handOver_ = std::make_unique<LinkHandOver>(
        LinkHandOver::Box{context_.linkBoxText, context_.setLinkBoxText}, context_.dataDirectory,
        [this] { return Rules(); },
        [book](const std::string& itemNumber) {
            const std::optional<CaseRow> known = book ? book->Queries().Case(itemNumber) : std::nullopt;
            SellerShop shop;
            if (!known)
                return shop;
            // The key is the shop's id or its link as the book keeps them.
            if (known->shopKey.starts_with("id:"))
                shop.id = known->shopKey.substr(3);
            else if (known->shopKey.starts_with("link:"))
                shop.link = known->shopKey.substr(5);
            shop.name = known->shopName;
            return shop;
        });
}

std::string FinderWindow::MyLink() const
{
    return context_.myLink ? context_.myLink() : ProgramSettings(context_.configPath).Read("my_line");
}

ShopRules FinderWindow::Rules() const
{
    CaseBook* book = context_.book;
    ShopRules::ShopTest authorised, own;
    if (book) {
        authorised = [book](const SellerShop& shop) { return book->IsAuthorised(ShopRef{shop.id, shop.link, shop.name}); };
        own = [book](const SellerShop& shop) { return book->IsOwnShop(ShopRef{shop.id, shop.link, shop.name}); };
    }
    const std::string myLink = MyLink();
    ShopRules rules(myLink, own, authorised, book && !book->Shops().empty());
    if (const auto known = ownItemShops_.find(ItemNumberOfLink(myLink)); known != ownItemShops_.end())
        rules.AddOwnShop(known->second);
    return rules;
}

void FinderWindow::OwnShopRead(const std::string& ownLink, const SellerShop& shop)
{
    const std::string number = ItemNumberOfLink(ownLink);
    if (number.empty() || !shop.Known())
        return;
    ownItemShops_[number] = shop;
    // Kept as 我的店铺 in the book too, where the seller sees it and can take it away.
    const ShopRef ref{shop.id, shop.link, shop.name};
    if (CaseBook* book = context_.book; book && !book->IsOwnShop(ref) && !book->IsAuthorised(ref)) {
        QString problem;
        if (!book->SetOwnShop(ref, true, &problem))
            ShowStatus("我的店铺没有记下：" + FromQt(problem));
    }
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
    // Brought back as the seller left it, only no longer minimised.
    window_->setWindowState(window_->windowState() & ~Qt::WindowMinimized);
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
    lanes_.Engines().Release();
    view_.CloseView();
    itemView_.CloseView();
    window_.reset();
    working_ = false;
}

void FinderWindow::Build()
{
    window_ = std::make_unique<QWidget>(nullptr, Qt::Window);
    QWidget* window = window_.get();
    panesMoved_ = false;
    window->setWindowTitle(QStringLiteral("查找盗图"));
    window->setAccessibleName(QStringLiteral("查找盗图"));
    window->resize(1280, 700);
    // Closed, the window keeps no matching engine: it is a gigabyte at a big catalogue.
    window->installEventFilter(new CloseWatch(window, [this] {
        Stop();
        lanes_.Engines().Release();
    }));
    window->installEventFilter(new EventWatch(window, QEvent::Resize, [this] { FitPanes(); }));

    // Three panes side by side: the originals, the tabs with their results, and the two
    // browsers. The browsers take the width the tables leave; they stay on screen, since a
    // page out of sight runs no lazy loading.
    panes_ = new QSplitter(Qt::Horizontal, window);
    panes_->setAccessibleName(QStringLiteral("查找窗口分栏"));
    panes_->setChildrenCollapsible(false);
    auto* outer = new QHBoxLayout(window);
    outer->setContentsMargins(6, 6, 6, 6);
    outer->addWidget(panes_);
    QObject::connect(panes_, &QSplitter::splitterMoved, window, [this] { panesMoved_ = true; });

    auto* left = new QWidget(panes_);
    left->setMinimumWidth(OriginalsWidth / 2);
    auto* column = new QVBoxLayout(left);
    column->setContentsMargins(0, 0, 0, 0);
    originals_ = std::make_unique<OriginalsPicker>(left, column);
    originals_->status = [this](const std::string& line) { ShowStatus(line); };
    originals_->iconReady = [this](const QString& path) {
        if (search_)
            search_->OriginalIconReady(path);
    };

    // The search's results and the re-check's, each on a page of its own with its own
    // progress and status; 停止 beside the tabs ends whichever runs.
    tabs_ = new QTabWidget(panes_);
    tabs_->setAccessibleName(QStringLiteral("结果"));
    stop_ = new QPushButton(QStringLiteral("停止"), tabs_);
    stop_->setAccessibleName(stop_->text());
    stop_->setEnabled(false);
    tabs_->setCornerWidget(stop_, Qt::TopRightCorner);

    // Two browsers: the one above is the seller's (log-in, the page to scan, the search by
    // picture, the listings); below, item pages are read beside it.
    auto* browsers = new QSplitter(Qt::Vertical, panes_);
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
    for (QWidget* page : {top, bottom})
        page->setMinimumSize(120, 120);
    panes_->setStretchFactor(0, 0);
    panes_->setStretchFactor(1, 0);
    panes_->setStretchFactor(2, 1);
    lanes_.Clear();
    lanes_.Add(view_);
    lanes_.Add(itemView_);
    lanes_.Engines().SetPrepared([this](const QList<OriginalProblem>& problems) {
        if (problems.isEmpty())
            return;
        ShowStatus(UnpreparedStatus(problems));
        if (context_.log)
            for (const std::string& line : UnpreparedLogLines(problems))
                context_.log(line);
    });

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
    FitPanes();
}

void FinderWindow::FitPanes()
{
    if (!panes_ || !tabs_ || panesMoved_)
        return;
    // The widest table's columns, with the page's and the tab frame's margins around it.
    int needed = 0;
    for (int k = 0; k < tabs_->count(); ++k) {
        QWidget* page = tabs_->widget(k);
        int margins = 0;
        if (page->layout()) {
            const QMargins m = page->layout()->contentsMargins();
            margins = m.left() + m.right();
        }
        for (QTableView* table : page->findChildren<QTableView*>())
            needed = std::max(needed, TableWidth(table) + margins);
    }
    needed += 2 * tabs_->style()->pixelMetric(QStyle::PM_DefaultFrameWidth) + 8;
    const int total = panes_->width() - 2 * panes_->handleWidth();
    const int left = OriginalsWidth;
    const int work = std::max(std::min(needed, total - left - LeastBrowserWidth), tabs_->minimumSizeHint().width());
    panes_->setSizes({left, work, std::max(LeastBrowserWidth, total - left - work)});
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
    return lastStatus_;
}

void FinderWindow::ShowStatus(const std::string& line)
{
    lastStatus_ = ToQt(line);
}

void FinderWindow::Log(const std::string& line)
{
    if (context_.log)
        context_.log(line);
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
