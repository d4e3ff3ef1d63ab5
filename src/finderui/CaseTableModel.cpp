/*
 * Serves the case rows of one CaseFilter to a Qt table view in pages of PageRows. SetFilter resets
 * the model and loads the first page. After that, the view calls canFetchMore and fetchMore, and
 * fetchMore asks CaseQueries for the page that follows the last row held, using that row as the
 * cursor. more_ records whether the last page came back full, so a short page ends the fetching.
 * data maps each Column to one field of the row, for the display and tooltip roles only.
 */
#include "finderui/CaseTableModel.h"

#include "base/TextCodec.h"

namespace {

// An invalid QDateTime gives an empty string, so a case without that time shows a blank cell.
QString Time(const QDateTime& time)
{
    return time.isValid() ? time.toString(QStringLiteral("yyyy-MM-dd HH:mm")) : QString();
}

} // namespace

CaseTableModel::CaseTableModel(const CaseQueries& queries, QObject* parent) : QAbstractTableModel(parent), queries_(queries) {}

void CaseTableModel::SetFilter(const CaseFilter& filter)
{
    beginResetModel();
    filter_ = filter;
    rows_ = queries_.Cases(filter_, std::nullopt, PageRows);
    // A full page means more may follow. With PageRows 200, a page of 200 keeps fetching on and a
    // page of 150 stops it. A filter with exactly 200 cases costs one more query, which comes back
    // empty.
    more_ = rows_.size() == std::size_t(PageRows);
    endResetModel();
}

const CaseRow* CaseTableModel::RowAt(int row) const
{
    // Rows out of range, including the -1 of an invalid index, give null instead of reading the
    // vector.
    return row >= 0 && std::size_t(row) < rows_.size() ? &rows_[std::size_t(row)] : nullptr;
}

int CaseTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int CaseTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant CaseTableModel::data(const QModelIndex& index, int role) const
{
    const CaseRow* row = RowAt(index.row());
    if (!row || (role != Qt::DisplayRole && role != Qt::ToolTipRole))
        return {};
    switch (index.column()) {
    case Item: return ToQt(row->item);
    case Status: return QString::fromUtf8(CaseStatusText(row->status));
    case StatusDate: return Time(row->statusAt);
    // Falls back to the shop key when the row has no shop name.
    case Shop: return ToQt(row->shopName.empty() ? row->shopKey : row->shopName);
    // A negative similarity shows as an empty cell, not as a number.
    case Similarity: return row->similarity >= 0 ? QVariant(row->similarity) : QVariant();
    case Verdict: return ToQt(row->verdict);
    case LastFiled: return Time(row->lastFiled);
    case FirstSeen: return Time(row->firstSeen);
    case Title: return ToQt(row->title);
    case Link: return ToQt(row->link);
    default: return {};
    }
}

QVariant CaseTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    static const char* const names[ColumnCount] = {"商品编号", "状态", "状态日期", "店铺", "相似度",
                                                   "结论",     "最近投诉", "首次发现", "标题", "链接"};
    // Vertical headers, other roles and sections out of range go to the base class.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= ColumnCount)
        return QAbstractTableModel::headerData(section, orientation, role);
    return QString::fromUtf8(names[section]);
}

bool CaseTableModel::canFetchMore(const QModelIndex& parent) const
{
    return !parent.isValid() && more_;
}

void CaseTableModel::fetchMore(const QModelIndex& parent)
{
    // Checking for empty keeps rows_.back() valid for the cursor below.
    if (parent.isValid() || !more_ || rows_.empty())
        return;
    std::vector<CaseRow> page = queries_.Cases(filter_, CaseQueries::CursorAfter(rows_.back()), PageRows);
    more_ = page.size() == std::size_t(PageRows);
    // An empty page has already cleared more_. Going on would pass beginInsertRows a last row that
    // comes before its first.
    if (page.empty())
        return;
    const int first = static_cast<int>(rows_.size());
    // The new rows go after the ones held. With 200 rows held and a page of 200, rows 200 to 399
    // are inserted.
    beginInsertRows({}, first, first + static_cast<int>(page.size()) - 1);
    rows_.insert(rows_.end(), std::make_move_iterator(page.begin()), std::make_move_iterator(page.end()));
    endInsertRows();
}
