#pragma once

#include <QPointer>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <tuple>
#include <string>
#include <utility>
#include <vector>

#include "find/FinderHost.h"
#include "find/FinderSearch.h"
#include "find/HistoryReader.h"
#include "finderui/WorkProgress.h"

class FinderFrame;
class FoundItemsModel;
class FoundItemsOrder;
class QCheckBox;
class QLineEdit;
class QMessageBox;
class QPushButton;
class QSpinBox;
class QTableView;
class QWidget;
class WorkLine;

// The finder window's tab "查找结果": where to search, the search itself, its results with
// the seller's ticks, and their way into the link box (with evidence pictures) or a file.
class SearchTab : public FinderHost {
public:
    explicit SearchTab(FinderFrame& frame);
    ~SearchTab() override;
    SearchTab(const SearchTab&) = delete;
    SearchTab& operator=(const SearchTab&) = delete;

    QWidget* Page() const;

    // The tab's actions, as its buttons run them.
    // Reads the complaint history, then searches; returns at once.
    void Start();
    // The same over these originals and sources (a watch's run); false, with the status
    // saying why, when it cannot start. `ask`: a search by picture over many originals
    // first asks the seller how many (the button's search; a watch has chosen).
    bool StartWith(const std::vector<QString>& originals, const FinderSources& sources, bool ask = false);
    // Who hears of the search under way beside the window: each likely copy before the
    // case book records it, and the end. Dropped at the end.
    struct Listener {
        std::function<void(const FoundItem&)> recording;
        std::function<void(const FinderSummary&)> ended;
    };
    void Listen(Listener listener) { listener_ = std::move(listener); }
    // The sources as the controls show them.
    FinderSources Sources() const;
    // 保存为监控: a watch for each source the controls show; how many were saved.
    int SaveAsWatch();
    void Stop();
    bool Running() const;
    // Opens the selected row's item in the finder's browser (only while nothing runs).
    void OpenSelected();
    // Hands the ticked links to the link box, none whose item is there already; their
    // evidence pictures are saved in the background. Returns how many were added.
    int AddTickedToLinkBox();
    // Saves finds/YYYYMMDD-HHMMSS.csv; its path, or empty (the status says why).
    QString Export();
    // Controls that would change what a search reads are off while one runs.
    void SetWorking(bool working);
    // An original's preview has come.
    void OriginalIconReady(const QString& path);

    const FoundItemsModel& Results() const { return *model_; }
    QTableView* Table() const;
    // The tab's own status and progress lines.
    QString StatusText() const;
    QString ProgressText() const;
    // The question before a long search by picture, while it is open.
    QMessageBox* LongSearchBox() const;

    // A search by picture over more originals than this asks first.
    static constexpr int AskAbovePictureSearches = 100;
    // About how long the search by picture takes per original (upload, listing, matching).
    static constexpr int SecondsPerPictureSearch = 6;

    // FinderHost
    BrowseLanes& Lanes() override;
    void ItemFound(const FoundItem& item) override;
    void Progress(const FinderProgress& progress) override;
    void Status(const std::string& line) override;
    void SearchEnded(const FinderSummary& summary) override;

private:
    void Build();
    // Past the questions: reads the complaint history, then searches.
    void Go();
    void BeginSearch(const ItemNumberSet& complained);
    void ShowEvidenceButtons();
    void Record(const FoundItem& item);
    void ShowEvidence(const std::string& itemNumber);

    FinderFrame& frame_;
    FinderSearch search_;
    std::unique_ptr<HistoryReader> history_;
    bool readingHistory_ = false;
    std::string historyProblem_;
    FinderSources sources_;
    std::vector<QString> originals_;
    Listener listener_;
    FinderSummary lastSummary_;
    // The verdict and similarity each item's find was last written to the case book with.
    std::map<std::string, std::tuple<bool, int, int>> recorded_;
    QPointer<QWidget> page_;
    FoundItemsModel* model_ = nullptr;
    FoundItemsOrder* order_ = nullptr;
    QPointer<QLineEdit> keywords_;
    QPointer<QCheckBox> imageSearch_;
    QPointer<QCheckBox> currentPage_;
    QPointer<QSpinBox> pages_;
    QPointer<QPushButton> start_;
    QPointer<QPushButton> open_;
    QPointer<QTableView> table_;
    std::unique_ptr<WorkLine> line_;
    QPointer<QMessageBox> longSearchBox_;
    // The search's long parts, each with its own pace.
    WorkProgress preparing_;
    WorkProgress searchingByPicture_;
    // Gone with the tab: answers that come later (the evidence pictures saved) see it.
    QObject alive_;
};
