#include "finderui/ResultTable.h"

#include <QHeaderView>
#include <QTableView>

QTableView* MakeResultTable(QWidget* parent, const QString& name, QAbstractItemModel* model)
{
    auto* table = new QTableView(parent);
    table->setModel(model);
    table->setAccessibleName(name);
    table->setIconSize(QSize(ResultIconSide, ResultIconSide));
    table->verticalHeader()->setDefaultSectionSize(ResultIconSide + 8);
    table->verticalHeader()->hide();
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    return table;
}
