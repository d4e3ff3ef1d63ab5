#pragma once

#include <QAbstractTableModel>
#include <QIcon>
#include <optional>
#include <vector>

#include "find/RecheckItem.h"

// The re-check's links as the table "复查结果" shows them, in the order they were asked
// about, each row added once its link has an outcome. Only a link still copied can be
// ticked; its tick is the seller's once they have touched it.
class RecheckItemsModel : public QAbstractTableModel {
public:
    enum Column { Tick, Link, Filed, Outcome, Similarity, Picture, Reason, Columns };

    explicit RecheckItemsModel(QObject* parent = nullptr);

    void Add(const RecheckItem& item);
    void Clear();
    const RecheckItem& Item(int row) const { return rows_[std::size_t(row)].item; }
    // Every link with its tick as shown, in the order asked about.
    std::vector<RecheckItem> Items() const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    struct Row {
        RecheckItem item;
        QIcon pictureIcon;
        std::optional<bool> sellersTick;
        bool Tickable() const { return item.outcome == RecheckOutcome::StillCopied && !item.authorisedShop; }
        bool Ticked() const { return Tickable() && sellersTick.value_or(item.ticked); }
    };
    std::vector<Row> rows_;
};
