#pragma once

#include <QFutureWatcher>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <array>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "cases/CaseQueries.h"
#include "find/LinkBox.h"
#include "finderui/WorkProgress.h"

class AuthorisedShopsEditor;
class CaseBook;
class CaseChart;
class CaseTableModel;
class QCheckBox;
class QDateEdit;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QTableView;
class WatchMarksBar;

// "案件": the case book as the finder window's third tab. The cases with their status,
// filtered by status, shop and status date, with a count per status and per shop; the
// chosen case's events; "再次投诉" (the cases still copying `refile_days` after their
// last accepted complaint, offered to the link box); "导出" (the shown cases to a CSV
// file); the authorised shops; and a chart of cases per status over time. Every answer
// comes from one indexed query, so the tab opens and a filter answers within a fraction
// of a second on a book of 100,000 cases; the export runs on a thread of its own.
class CasesTab : public QWidget {
public:
    // Links offered to the link box; returns the indices of those it added (the box's own
    // rule, LinkHandOver::AddLinks, leaves out items it holds already).
    using OfferLinks = std::function<std::vector<std::size_t>(const std::vector<OfferedLink>& links)>;
    // Asks where to save an export and calls `chosen` with the path (not at all when the
    // seller cancels). The default shows a save dialog without waiting for it.
    using ChooseExportPath = std::function<void(QWidget* parent, std::function<void(const QString& path)> chosen)>;

    // `configPath` is cfg.ini, whose refile_days (section find) is read at each 再次投诉.
    CasesTab(CaseBook& book, OfferLinks offer, std::string configPath, QWidget* parent = nullptr);
    ~CasesTab() override;

    void SetExportPathChooser(ChooseExportPath choose) { choosePath_ = std::move(choose); }

    // The tab's actions, as its controls run them.
    // Shows the cases of this filter (and sets the controls to it).
    void SetFilter(const CaseFilter& filter);
    CaseFilter Filter() const;
    // Reads the book again: counts, shops, chart, the table from its top.
    void Refresh();
    // 再次投诉: offers the due cases' links; how many were added.
    int Refile();
    // 导出: asks for a path, then writes the shown cases there on a thread.
    void Export();
    bool Exporting() const { return export_.isRunning(); }

    QString StatusText() const;
    const CaseTableModel& Model() const { return *model_; }
    CaseChart& Chart() const { return *chart_; }
    WatchMarksBar& Marks() const { return *marks_; }
    AuthorisedShopsEditor& ShopsEditor() const { return *shops_; }
    // The count per status as the status boxes show it.
    std::array<int, CaseStatusCount> StatusCounts() const { return counts_; }
    // The shops as the shop list shows them, "全部店铺" first.
    std::vector<ShopCount> ShownShops() const { return shownShops_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Build();
    void FilterChanged();
    void ShowCounts();
    void ShowHistory();
    void BookChanged();
    void Say(const QString& line);
    // Whether the book can be written just now, said on the status line.
    void SayReachability();

    CaseBook& book_;
    OfferLinks offer_;
    std::string configPath_;
    ChooseExportPath choosePath_;
    CaseTableModel* model_ = nullptr;
    CaseChart* chart_ = nullptr;
    AuthorisedShopsEditor* shops_ = nullptr;
    std::array<QCheckBox*, CaseStatusCount> statusBoxes_{};
    std::array<int, CaseStatusCount> counts_{};
    std::vector<ShopCount> shownShops_;
    QListWidget* shopList_ = nullptr;
    QCheckBox* byDate_ = nullptr;
    QDateEdit* from_ = nullptr;
    QDateEdit* to_ = nullptr;
    QTableView* table_ = nullptr;
    QPlainTextEdit* history_ = nullptr;
    QLabel* status_ = nullptr;
    WatchMarksBar* marks_ = nullptr;
    int mark_ = 0; // the cases shown are those of this CaseMark; 0: any
    QTimer changed_;   // the book's changes, taken in once they pause
    bool stale_ = false; // changes came while the tab was hidden
    bool updating_ = false; // the controls are being set, not used
    QFutureWatcher<std::pair<int, QString>> export_;
    WorkProgress import_;
};
