#pragma once

#include <QIcon>
#include <optional>
#include <vector>

#include "find/RecheckItem.h"
#include "finderui/TickedRowsModel.h"

// The re-check's links as the table "复查结果" shows them, in the order they were asked
// about, each row added once its link has an outcome. Only a link still copied can be
// ticked; its tick is the seller's once they have touched it.
namespace recheck_items {
struct Row {
    RecheckItem item;
    QIcon pictureIcon;
    std::optional<bool> sellersTick;
    // Only a link still copied is worth filing again; never one of an authorised shop.
    bool Tickable() const { return item.outcome == RecheckOutcome::StillCopied && !item.authorisedShop; }
    bool Suggested() const { return item.ticked; }
};
} // namespace recheck_items

class RecheckItemsModel : public TickedRowsModel<recheck_items::Row> {
public:
    enum Column { Tick, Link, Filed, Outcome, Similarity, Picture, Reason, Columns };

    explicit RecheckItemsModel(QObject* parent = nullptr);

    void Add(const RecheckItem& item);
    void Clear();
    const RecheckItem& Item(int row) const { return rows_[std::size_t(row)].item; }
    // Every link with its tick as shown, in the order asked about.
    std::vector<RecheckItem> Items() const;

    QVariant data(const QModelIndex& index, int role) const override;
};
