#pragma once

#include <QString>
#include <utility>
#include <vector>

#include "find/FinderBounds.h"

class QAbstractItemModel;
class QTableView;
class QWidget;

// A table of a finder tab's results as both tabs show them: one row per item, its
// pictures as icons, whole rows selected one at a time, nothing edited in place.
QTableView* MakeResultTable(QWidget* parent, const QString& name, QAbstractItemModel* model);

// Gives each column the width asked for (column, pixels), never less than its header's
// text needs; `stretch` takes what is left beyond its own width. The table remembers the
// sum, the width at which every column shows whole (TableWidth).
void FitColumns(QTableView* table, const std::vector<std::pair<int, int>>& widths, int stretch);
// The table's width that shows every column whole, with its frame and scroll bar.
int TableWidth(const QTableView* table);

// The side of the pictures in the finder's tables.
constexpr int ResultIconSide = FinderIconSide;
