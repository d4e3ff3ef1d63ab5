#pragma once

#include <QPointer>
#include <QString>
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
class QLabel;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QWidget;
class RecheckTab;
class SearchTab;
class WatchTab;

// "查找盗图": the finder's own window. The frame holds the originals, the two browsers the
// finder reads pages in (on the same profile as the main window's, so the log-in is
// shared and a run goes on meanwhile), the status and progress lines with 停止, and the
// tabs: the search and the re-check, one of them at work at a time.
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
    void ShowProgress(int done, int total, const QString& text) override;
    void WorkStarted() override;
    void WorkEnded() override;
    bool Working() const override { return working_; }

private:
    void Build();
    void SetWorking(bool working);

    FinderContext context_;
    bool working_ = false;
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
    QPointer<QLabel> status_;
    QPointer<QProgressBar> progress_;
    QPointer<QPushButton> stop_;
};
