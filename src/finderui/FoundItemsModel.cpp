/*
 * Keeps one table row per item number, updating it in place as new judgements of that item arrive,
 * and serves the cells of the "查找结果" columns. Update either appends a row and records its index in
 * rowOfItem_, or replaces the stored item while keeping the row's seller tick. FoundItemsOrder
 * sits between the model and the table and sorts rows with ShownBefore, so the model's own row
 * order is only insertion order.
 */
#include "finderui/FoundItemsModel.h"

#include <QPixmap>
#include <algorithm>

#include "base/TextCodec.h"
#include "finderui/ResultTable.h"

namespace {

constexpr int IconSide = ResultIconSide;

} // namespace

// The header texts follow the Column enum's order, one per column up to Columns.
FoundItemsModel::FoundItemsModel(std::function<QIcon(const QString&)> originalIcon, QObject* parent)
    : TickedRowsModel({"选择", "候选图片", "原图", "相似度", "结论", "链接", "标题", "证据"}, parent),
      originalIcon_(std::move(originalIcon))
{
}

// Rows are only appended, and only Clear removes them, so the indices in rowOfItem_ stay valid
// between clears.
void FoundItemsModel::Update(const FoundItem& item)
{
    const auto iconOf = [](const QImage& picture) {
        return picture.isNull() ? QIcon()
                                : QIcon(QPixmap::fromImage(picture.scaled(IconSide, IconSide, Qt::KeepAspectRatio,
                                                                          Qt::SmoothTransformation)));
    };
    const auto known = rowOfItem_.find(item.itemNumber);
    if (known == rowOfItem_.end()) {
        const int row = int(rows_.size());
        beginInsertRows({}, row, row);
        // No seller tick yet, so the row's tick follows the search's suggestion.
        rows_.push_back({item, iconOf(item.picture), std::nullopt});
        rowOfItem_[item.itemNumber] = row;
        endInsertRows();
        return;
    }
    // Only the item is replaced; sellersTick stays, so a row the seller ticked or unticked keeps
    // that choice.
    auto& row = rows_[std::size_t(known->second)];
    // A picture that did not change keeps its icon.
    if (row.item.pictureUrl != item.pictureUrl || row.item.picture.cacheKey() != item.picture.cacheKey())
        row.candidateIcon = iconOf(item.picture);
    row.item = item;
    // Every column is reported changed, so the sorting proxy, being dynamic, can move the row to
    // its new place.
    emit dataChanged(index(known->second, 0), index(known->second, Columns - 1));
}

void FoundItemsModel::Clear()
{
    // The rows and their index are emptied together inside one reset, so no lookup can outlive its
    // row.
    beginResetModel();
    rows_.clear();
    rowOfItem_.clear();
    endResetModel();
}

void FoundItemsModel::OriginalIconReady(const QString& path)
{
    // Scans every row and redraws only the Original cell's picture of the rows that show this
    // original.
    for (std::size_t k = 0; k < rows_.size(); ++k)
        if (rows_[k].item.match.originalName == path)
            emit dataChanged(index(int(k), Original), index(int(k), Original), {Qt::DecorationRole});
}

std::vector<FoundItem> FoundItemsModel::Items() const
{
    std::vector<FoundItem> items;
    for (const auto& row : rows_) {
        items.push_back(row.item);
        // Each copy carries the tick the table shows, whether suggested or the seller's.
        items.back().ticked = TickedRowsModel::Ticked(row);
    }
    // A stable sort keeps arrival order among items ShownBefore ranks equal, matching the table.
    std::stable_sort(items.begin(), items.end(), ShownBefore);
    return items;
}

std::vector<FoundItem> FoundItemsModel::Ticked() const
{
    std::vector<FoundItem> ticked;
    // Filtering Items keeps the shown order.
    for (const FoundItem& item : Items())
        if (item.ticked)
            ticked.push_back(item);
    return ticked;
}

QVariant FoundItemsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(rows_.size()))
        return {};
    const auto& row = rows_[std::size_t(index.row())];
    const FoundItem& item = row.item;
    switch (index.column()) {
    case Tick:
        if (role == Qt::CheckStateRole)
            return TickState(row);
        // The tick column also shows the item's mark as text beside the check box.
        if (role == Qt::DisplayRole)
            return QString::fromUtf8(ItemMarkText(item.mark));
        break;
    case Candidate:
        if (role == Qt::DecorationRole)
            return row.candidateIcon;
        if (role == Qt::ToolTipRole)
            return ToQt(item.pictureUrl);
        break;
    case Original:
        // A row with no original name gets no preview.
        if (role == Qt::DecorationRole && !item.match.originalName.isEmpty())
            return originalIcon_ ? originalIcon_(item.match.originalName) : QIcon();
        if (role == Qt::ToolTipRole)
            return item.match.originalName;
        break;
    case Similarity:
        if (role == Qt::DisplayRole)
            return item.match.similarity;
        break;
    case Conclusion:
        if (role == Qt::DisplayRole) {
            QString conclusion = QString::fromUtf8(VerdictText(item.match.verdict));
            if (!item.match.note.isEmpty())
                conclusion += QStringLiteral("（%1）").arg(item.match.note);
            return conclusion;
        }
        break;
    case Link:
        if (role == Qt::DisplayRole)
            return ToQt(item.link);
        break;
    case Title:
        if (role == Qt::DisplayRole)
            return ToQt(item.title);
        break;
    default:
        break;
    }
    return {};
}

QVariant FoundItemsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Only the Evidence column gets a longer accessible name.
    if (orientation == Qt::Horizontal && role == Qt::AccessibleTextRole && section == Evidence)
        return QStringLiteral("证据图片");
    return TickedRowsModel::headerData(section, orientation, role);
}

FoundItemsOrder::FoundItemsOrder(FoundItemsModel* items, QObject* parent) : QSortFilterProxyModel(parent), items_(items)
{
    setSourceModel(items);
    setDynamicSortFilter(true);
    // The column given is ignored, since lessThan compares whole items; calling sort is what turns
    // the ordering on.
    sort(0, Qt::AscendingOrder);
}

bool FoundItemsOrder::lessThan(const QModelIndex& left, const QModelIndex& right) const
{
    // The indexes are the source model's, so their rows index the model's rows directly.
    return ShownBefore(items_->Item(left.row()), items_->Item(right.row()));
}
