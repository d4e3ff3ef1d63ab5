/*
 * Builds the finder's result tables and sizes their columns. MakeResultTable gives a read-only
 * table that selects one whole row at a time. FitColumns sets each column's width and stores the
 * total as a dynamic property on the table. TableWidth reads that total back, so FitColumns must
 * run first; before it runs, the missing property reads as zero.
 */
#include "finderui/ResultTable.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QStyle>
#include <QTableView>
#include <algorithm>

namespace {

// FitColumns writes this dynamic property and TableWidth reads it back.
constexpr const char* ColumnsWidthProperty = "columnsWidth";

} // namespace

QTableView* MakeResultTable(QWidget* parent, const QString& name, QAbstractItemModel* model)
{
    auto* table = new QTableView(parent);
    table->setModel(model);
    table->setAccessibleName(name);
    table->setIconSize(QSize(ResultIconSide, ResultIconSide));
    // Rows are 8 pixels taller than the icons, so pictures keep a margin.
    table->verticalHeader()->setDefaultSectionSize(ResultIconSide + 8);
    table->verticalHeader()->hide();
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setTextElideMode(Qt::ElideMiddle);
    return table;
}

void FitColumns(QTableView* table, const std::vector<std::pair<int, int>>& widths, int stretch)
{
    QHeaderView* header = table->horizontalHeader();
    // Only the `stretch` column grows with the table, not whichever column happens to be last.
    header->setStretchLastSection(false);
    int sum = 0;
    for (int column = 0; column < header->count(); ++column) {
        // Each column takes the larger of its header hint and any width asked for it. For example,
        // a hint of 60 with an ask of 84 gives 84. Duplicate asks for one column keep the largest.
        int width = header->sectionSizeHint(column);
        for (const auto& [at, asked] : widths)
            if (at == column)
                width = std::max(width, asked);
        table->setColumnWidth(column, width);
        header->setSectionResizeMode(column, column == stretch ? QHeaderView::Stretch : QHeaderView::Interactive);
        sum += width;
    }
    // The stored sum holds the widths set here, not the extra room a stretched column takes later.
    table->setProperty(ColumnsWidthProperty, sum);
}

int TableWidth(const QTableView* table)
{
    const int columns = table->property(ColumnsWidthProperty).toInt();
    const int scrollBar = table->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, table);
    // The frame is counted on both sides, plus two more pixels.
    return columns + scrollBar + 2 * table->frameWidth() + 2;
}
