#pragma once

#include <QAbstractTableModel>
#include <vector>

#include "cases/CaseQueries.h"

// The cases the tab's filter takes, a page at a time: the table asks for more
// (canFetchMore / fetchMore) as the seller scrolls, so 100,000 cases never load at once.
class CaseTableModel : public QAbstractTableModel {
public:
    enum Column { Item, Status, StatusDate, Shop, Similarity, Verdict, LastFiled, FirstSeen, Title, Link, ColumnCount };
    static constexpr int PageRows = 200;

    explicit CaseTableModel(const CaseQueries& queries, QObject* parent = nullptr);

    // Shows the filter's cases from the first page.
    void SetFilter(const CaseFilter& filter);
    const CaseFilter& Filter() const { return filter_; }
    // The case on a row, or null.
    const CaseRow* RowAt(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

private:
    const CaseQueries& queries_;
    CaseFilter filter_;
    std::vector<CaseRow> rows_;
    bool more_ = false;
};
