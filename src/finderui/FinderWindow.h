#pragma once

#include <QPointer>
#include <QString>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "browser/BrowserView.h"
#include "find/BrowseLanes.h"
#include "finderui/FinderContext.h"
#include "finderui/FinderFrame.h"

class CasesTab;
class LinkHandOver;
class OriginalsPicker;
class QPushButton;
class QSplitter;
class QTabWidget;
class QWidget;
class RecheckTab;
class SearchTab;
class WatchTab;

// "查找盗图": the finder's own window. Three panes: the originals, the tabs (the search
// and the re-check, one of them at work at a time, each with its own progress and status;
// 停止 beside them; the case book), and the two browsers the finder reads pages in (on the
// same profile as the main window's, so the log-in is shared and a run goes on meanwhile).
class FinderWindow : public FinderFrame {
public:
    explicit FinderWindow(FinderContext context);
    ~FinderWindow() override;
    FinderWindow(const FinderWindow&) = delete;
    FinderWindow& operator=(const FinderWindow&) = delete;

    // Shows the window in front (made on the first call).
    void Show();
    // Shows it without taking the seller's keyboard or raising it (a watch's run: the
    // pages must be shown to load their pictures).
    void ShowBehind();
    // Ends whatever is under way at once and closes the window and its browsers (their
    // cookies reach the disk); nothing of it starts afterwards.
    void Close();
    // Ends the search or re-check under way at once, as 停止 does.
    void Stop();

    SearchTab& Search() { return *search_; }
    RecheckTab& Recheck() { return *recheck_; }
    // The 案件 tab; null when the program has no case book.
    CasesTab* Cases() const;
    // The 监控 tab; null when the program keeps no watches.
    WatchTab* Watches() const;
    // Shows the window on the 案件 tab with the cases a watch found new.
    void ShowNewCases();
    OriginalsPicker& OriginalsList() { return *originals_; }
    BrowserView& Browser() { return view_; }
    BrowserView& ItemBrowser() { return itemView_; }
    // The line a tab or the originals last showed on its status line.
    QString StatusText() const;

    // FinderFrame
    const FinderContext& Context() const override { return context_; }
    BrowseLanes& Lanes() override { return lanes_; }
    LinkHandOver& HandOver() override { return *handOver_; }
    CaseBook* Book() const override { return context_.book; }
    QWidget* Window() const override;
    std::vector<QString> Originals() const override;
    QIcon OriginalIcon(const QString& path) const override;
    void ShowStatus(const std::string& line) override;
    void Log(const std::string& line) override;
    void WorkStarted() override;
    void WorkEnded() override;
    bool Working() const override { return working_; }
    ShopRules Rules() const override;
    void OwnShopRead(const std::string& ownLink, const SellerShop& shop) override;
    std::string MyLink() const override;

private:
    void Build();
    void SetWorking(bool working);
    // Gives the tabs the width their tables need and the browsers what is left, until the
    // seller moves the divider.
    void FitPanes();

    FinderContext context_;
    bool working_ = false;
    // The shop each own item's page told, by item number: read once while the program runs.
    std::map<std::string, SellerShop> ownItemShops_;
    BrowserView view_;
    BrowserView itemView_;
    BrowseLanes lanes_;
    std::unique_ptr<LinkHandOver> handOver_;
    std::unique_ptr<QWidget> window_;
    // After the window: they go first, while the widgets they point to are still there.
    std::unique_ptr<OriginalsPicker> originals_;
    std::unique_ptr<SearchTab> search_;
    std::unique_ptr<RecheckTab> recheck_;
    QPointer<CasesTab> cases_;
    QPointer<WatchTab> watches_;
    QPointer<QTabWidget> tabs_;
    QPointer<QSplitter> panes_;
    QPointer<QPushButton> stop_;
    QString lastStatus_;
    bool panesMoved_ = false;
};
