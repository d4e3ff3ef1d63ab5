#pragma once

#include <QString>

#include "find/FinderBounds.h"

class QAbstractItemModel;
class QTableView;
class QWidget;

// A table of a finder tab's results as both tabs show them: one row per item, its
// pictures as icons, whole rows selected one at a time, nothing edited in place.
QTableView* MakeResultTable(QWidget* parent, const QString& name, QAbstractItemModel* model);

// The side of the pictures in the tables.
constexpr int ResultIconSide = FinderIconSide;
