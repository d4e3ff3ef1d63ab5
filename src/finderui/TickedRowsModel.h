#pragma once

#include <QAbstractTableModel>
#include <initializer_list>
#include <optional>
#include <vector>

// A table whose first column is a tick the seller may set on the rows that allow one.
// A row's tick is the program's suggestion (Row::Suggested) until the seller sets it:
// from then on it is the seller's, whatever the row learns later.
//
// Row provides: bool Tickable() const; bool Suggested() const; std::optional<bool> sellersTick.
template <typename Row>
class TickedRowsModel : public QAbstractTableModel {
public:
    TickedRowsModel(std::initializer_list<const char*> headers, QObject* parent)
        : QAbstractTableModel(parent), headers_(headers)
    {
    }

    static bool Ticked(const Row& row) { return row.Tickable() && row.sellersTick.value_or(row.Suggested()); }

    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(rows_.size()); }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(headers_.size()); }

    bool setData(const QModelIndex& index, const QVariant& value, int role) override
    {
        if (!index.isValid() || index.column() != 0 || role != Qt::CheckStateRole)
            return false;
        Row& row = rows_[std::size_t(index.row())];
        if (!row.Tickable())
            return false;
        row.sellersTick = value.toInt() == Qt::Checked;
        emit dataChanged(index, index, {Qt::CheckStateRole});
        return true;
    }

    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        if (index.isValid() && index.column() == 0 && rows_[std::size_t(index.row())].Tickable())
            flags |= Qt::ItemIsUserCheckable;
        return flags;
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < int(headers_.size()))
            return QString::fromUtf8(headers_[std::size_t(section)]);
        return {};
    }

protected:
    // The tick column's check state for a row, or nothing for a row that takes none.
    QVariant TickState(const Row& row) const
    {
        return row.Tickable() ? QVariant(Ticked(row) ? Qt::Checked : Qt::Unchecked) : QVariant();
    }

    std::vector<Row> rows_;

private:
    std::vector<const char*> headers_;
};
