#pragma once

#include <QIcon>
#include <QSortFilterProxyModel>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "find/FoundItem.h"
#include "finderui/TickedRowsModel.h"

// The search's results as the table "查找结果" shows them: one row per item, updated where
// it stands as better pictures of it are judged. The tick is the search's suggestion
// (盗图 and not marked) until the seller ticks or unticks the row: from then on it is the
// seller's, whatever comes later. Each row's picture is made into an icon once per update.
namespace found_items {
struct Row {
    FoundItem item;
    QIcon candidateIcon;
    std::optional<bool> sellersTick;
    bool Tickable() const { return item.mark == ItemMark::None; }
    bool Suggested() const { return item.ticked; }
};
} // namespace found_items

class FoundItemsModel : public TickedRowsModel<found_items::Row> {
public:
    enum Column { Tick, Candidate, Original, Similarity, Conclusion, Link, Title, Evidence, Columns };

    // originalIcon gives an original's preview (decoded once, elsewhere).
    explicit FoundItemsModel(std::function<QIcon(const QString&)> originalIcon, QObject* parent = nullptr);

    void Update(const FoundItem& item);
    void Clear();
    // An original's preview has come: the rows showing it are drawn again.
    void OriginalIconReady(const QString& path);

    const FoundItem& Item(int row) const { return rows_[std::size_t(row)].item; }
    // Every item with its tick as shown, in the order shown (ShownBefore).
    std::vector<FoundItem> Items() const;
    std::vector<FoundItem> Ticked() const;

    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    std::function<QIcon(const QString&)> originalIcon_;
    std::unordered_map<std::string, int> rowOfItem_;
};

// The rows in the order ShownBefore gives: best first. Rows move as their items change,
// and the selection moves with them.
class FoundItemsOrder : public QSortFilterProxyModel {
public:
    explicit FoundItemsOrder(FoundItemsModel* items, QObject* parent = nullptr);

protected:
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

private:
    FoundItemsModel* items_;
};
