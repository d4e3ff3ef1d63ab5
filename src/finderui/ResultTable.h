#pragma once

#include <QString>

class QAbstractItemModel;
class QTableView;
class QWidget;

// A table of a finder tab's results as both tabs show them: one row per item, its
// pictures as icons, whole rows selected one at a time, nothing edited in place.
QTableView* MakeResultTable(QWidget* parent, const QString& name, QAbstractItemModel* model);

// The side of the pictures in the finder's tables and lists.
constexpr int ResultIconSide = 64;
