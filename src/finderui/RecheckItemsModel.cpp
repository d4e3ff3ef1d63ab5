/*
 * Holds the rows of the re-check result table, kept sorted by each item's index so links that
 * finish out of order still show in the order they were asked about. Column text comes from the
 * item's outcome, and only still-copied items show a verdict and a similarity.
 */
#include "finderui/RecheckItemsModel.h"

#include <QPixmap>
#include <algorithm>

#include "base/TextCodec.h"
#include "finderui/ResultTable.h"

namespace {
constexpr int IconSide = ResultIconSide;
}

RecheckItemsModel::RecheckItemsModel(QObject* parent)
    : TickedRowsModel({"选择", "链接", "投诉日期", "复查结论", "相似度", "候选图片", "说明"}, parent)
{
}

void RecheckItemsModel::Add(const RecheckItem& item)
{
    // upper_bound places the new row after every row with an equal or lower index. With indices 1,
    // 3 and 5 held, index 4 goes in at row 2.
    const auto at = std::upper_bound(rows_.begin(), rows_.end(), item.index,
                                     [](int index, const auto& row) { return index < row.item.index; });
    const int row = int(at - rows_.begin());
    QIcon icon;
    if (!item.picture.isNull())
        icon = QIcon(QPixmap::fromImage(item.picture.scaled(IconSide, IconSide, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    beginInsertRows({}, row, row);
    // No tick from the seller yet, so the row's tick follows the item's suggestion.
    rows_.insert(at, recheck_items::Row{item, icon, std::nullopt});
    endInsertRows();
}

void RecheckItemsModel::Clear()
{
    beginResetModel();
    rows_.clear();
    endResetModel();
}

std::vector<RecheckItem> RecheckItemsModel::Items() const
{
    std::vector<RecheckItem> items;
    for (const auto& row : rows_) {
        items.push_back(row.item);
        // The tick reported is the one shown, which may be the seller's own rather than the
        // suggestion.
        items.back().ticked = TickedRowsModel::Ticked(row);
    }
    return items;
}

QVariant RecheckItemsModel::data(const QModelIndex& index, int role) const
{
    // Rows may have been cleared while the view still holds an index, so such an index returns
    // nothing.
    if (!index.isValid() || index.row() >= int(rows_.size()))
        return {};
    const auto& row = rows_[std::size_t(index.row())];
    const RecheckItem& item = row.item;
    // Only a still-copied link has a match worth showing, so the verdict and the similarity depend
    // on this.
    const bool copied = item.outcome == RecheckOutcome::StillCopied;
    switch (index.column()) {
    case Tick:
        if (role == Qt::CheckStateRole)
            return TickState(row);
        break;
    case Link:
        if (role == Qt::DisplayRole)
            return ToQt(item.complaint.link);
        break;
    case Filed:
        if (role == Qt::DisplayRole)
            return item.complaint.filed.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
        break;
    case Outcome:
        if (role == Qt::DisplayRole) {
            QString outcome = QString::fromUtf8(RecheckOutcomeText(item.outcome));
            if (copied)
                outcome += QStringLiteral("（%1）").arg(QString::fromUtf8(VerdictText(item.match.verdict)));
            if (item.authorisedShop)
                outcome += QStringLiteral("·授权店铺");
            return outcome;
        }
        if (role == Qt::ToolTipRole)
            return ToQt(item.reason);
        break;
    case Similarity:
        if (role == Qt::DisplayRole && copied)
            return item.match.similarity;
        break;
    case Picture:
        if (role == Qt::DecorationRole)
            return row.pictureIcon;
        if (role == Qt::ToolTipRole)
            return ToQt(item.pictureUrl);
        break;
    case Reason:
        if (role == Qt::DisplayRole)
            return ToQt(item.reason);
        break;
    default:
        break;
    }
    return {};
}

