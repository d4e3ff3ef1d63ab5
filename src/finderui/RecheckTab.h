#pragma once

#include <QFutureWatcher>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "find/FiledComplaints.h"
#include "find/RecheckHost.h"
#include "find/RecheckInput.h"
#include "find/RecheckSearch.h"
#include "finderui/WorkProgress.h"

class FinderFrame;
class QDateEdit;
class QMessageBox;
class QPushButton;
class QTableView;
class QWidget;
class RecheckItemsModel;
class WorkLine;

// The finder window's tab "复查已投诉": looks again at the links the reports list as filed
// from a date on, shows what became of each and hands those still copied to the link box.
class RecheckTab : public RecheckHost {
public:
    explicit RecheckTab(FinderFrame& frame);
    ~RecheckTab() override;
    RecheckTab(const RecheckTab&) = delete;
    RecheckTab& operator=(const RecheckTab&) = delete;

    QWidget* Page() const { return page_; }

    // Starts the re-check of the links filed (成功) from the chosen date on; returns at once:
    // the filed links are read from the case book on a worker, then looked at. Its end
    // saves rechecks/YYYYMMDD-HHMMSS.csv.
    void Start();
    // The re-check of these filed links (a watch's run); false, with the status saying
    // why, when it cannot start. `ended` hears of its end, once.
    bool StartFiled(const std::vector<FiledComplaint>& filed, std::function<void(const RecheckSummary&)> ended = {});
    void Stop();
    bool Running() const { return reading_ || search_.Running(); }
    // Appends the ticked links to the link box, none whose item is there already.
    int AddTickedToLinkBox();
    void SetWorking(bool working);

    const RecheckItemsModel& Results() const { return *model_; }
    QDateEdit* From() const;
    // The box that asked the seller to log in, while it shows.
    QMessageBox* LogInBox() const;
    QTableView* Table() const { return table_; }
    // The tab's own status and progress lines.
    QString StatusText() const;
    QString ProgressText() const;

    // RecheckHost
    BrowseLanes& Lanes() override;
    void ItemRechecked(const RecheckItem& item) override;
    void Progress(const RecheckProgress& progress) override;
    void Status(const std::string& line) override;
    void RecheckEnded(const RecheckSummary& summary) override;

private:
    void Build();
    // The filed links and originals are read: the re-check itself starts.
    void InputRead(RecheckInput input);

    FinderFrame& frame_;
    RecheckSearch search_;
    QPointer<QWidget> page_;
    RecheckItemsModel* model_ = nullptr;
    QPointer<QDateEdit> from_;
    QPointer<QPushButton> start_;
    QPointer<QTableView> table_;
    QPointer<QMessageBox> logInBox_;
    // The read of the filed links under way; its watcher lives with the page.
    bool reading_ = false;
    QPointer<QFutureWatcher<RecheckInput>> reader_;
    std::unique_ptr<WorkLine> line_;
    WorkProgress preparing_;
    std::function<void(const RecheckSummary&)> ended_;
};
