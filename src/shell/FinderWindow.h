#pragma once

#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "browser/BrowserView.h"
#include "find/FinderHost.h"
#include "find/FinderSearch.h"
#include "find/RecheckHost.h"
#include "find/RecheckSearch.h"

class QCheckBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTableWidget;
class QWidget;

// "查找盗图": the finder's own window. It owns its browser view (on the same profile
// as the main window's, so the log-in is shared and a run can go on meanwhile), the
// originals, the sources, the table of results and the search that fills it, and the
// re-check of the complaints filed so far with its own table.
class FinderWindow : public FinderHost, public RecheckHost {
public:
    // What the finder needs of the program around it.
    struct Context {
        std::string configPath;                          // cfg.ini
        QString dataDirectory;                           // where finds/ is kept
        std::function<std::string()> linkBoxText;        // the main window's link box
        std::function<void(const std::string&)> setLinkBoxText;
        std::function<std::vector<std::string>()> setImages; // the originals it starts with
    };

    explicit FinderWindow(Context context);
    ~FinderWindow() override;
    FinderWindow(const FinderWindow&) = delete;
    FinderWindow& operator=(const FinderWindow&) = delete;

    // Shows the window in front (made on the first call).
    void Show();
    QWidget* Window() const;
    // Ends a search under way and closes the browser (its cookies reach the disk).
    void Close();

    // The window's actions, as its buttons run them.
    void AddOriginals(const std::vector<QString>& paths);
    void StartSearch();
    void StopSearch();
    void OpenSelected();
    // Appends the ticked links to the link box, none whose item is there already;
    // returns how many were added.
    int AddTickedToLinkBox();
    // Saves finds/YYYYMMDD-HHMMSS.csv; its path, or empty (the status says why).
    QString Export();

    bool Searching() const { return search_ && search_->Running(); }
    // A search or a re-check is under way: one at a time.
    bool Busy() const { return Searching() || Rechecking(); }
    const std::vector<QString>& Originals() const { return originals_; }
    std::vector<FoundItem> Items() const { return items_; }
    QString StatusText() const;

    // FinderHost
    BrowserView& Browser() override { return view_; }
    void ItemFound(const FoundItem& item) override;
    void Progress(const FinderProgress& progress) override;
    void Status(const std::string& line) override;

    // The re-check of filed complaints ("复查已投诉").
    // Looks again at the links the reports list as filed (成功) from the chosen date on,
    // fills the re-check table and saves rechecks/YYYYMMDD-HHMMSS.csv at its end.
    void StartRecheck();
    bool Rechecking() const { return recheck_ && recheck_->Running(); }
    std::vector<RecheckItem> Rechecks() const { return rechecks_; }
    // Appends the re-check table's ticked links to the link box, as AddTickedToLinkBox does.
    int AddRecheckedToLinkBox();
    // RecheckHost
    void ItemRechecked(const RecheckItem& item) override;
    void Progress(const RecheckProgress& progress) override;

private:
    void Build();
    void ChoosePictures();
    void ChooseFolder();
    void RemoveOriginal();
    void ShowRow(int row, const FoundItem& item);
    // The row's 证据 button: the saved evidence picture, or one made on the spot.
    void ShowEvidenceButton(int row, const FoundItem& item);
    void ShowEvidence(const std::string& itemNumber);
    void SortRows();
    FinderExclusions Exclusions();
    // Appends these links (item number, link) to the link box, none whose item is there
    // already; the indices of those added.
    std::vector<std::size_t> AppendToLinkBox(const std::vector<std::pair<std::string, std::string>>& links);
    void SetWorking(bool working);
    void BuildRecheck();
    void ShowRecheckRow(int row, const RecheckItem& item);

    Context context_;
    std::unique_ptr<QWidget> window_;
    BrowserView view_;
    std::unique_ptr<FinderSearch> search_;
    std::vector<QString> originals_;
    std::vector<FoundItem> items_; // in the table's order
    QPointer<QListWidget> originalList_;
    QPointer<QLineEdit> keywords_;
    QPointer<QCheckBox> imageSearch_;
    QPointer<QCheckBox> currentPage_;
    QPointer<QSpinBox> pages_;
    QPointer<QPushButton> start_;
    QPointer<QPushButton> stop_;
    QPointer<QProgressBar> progress_;
    QPointer<QLabel> status_;
    QPointer<QTableWidget> table_;
    QPointer<QTabWidget> tabs_;
    // The re-check.
    std::unique_ptr<RecheckSearch> recheck_;
    std::vector<RecheckItem> rechecks_; // in the table's order
    QPointer<QDateEdit> recheckFrom_;
    QPointer<QPushButton> recheckStart_;
    QPointer<QTableWidget> recheckTable_;
};
