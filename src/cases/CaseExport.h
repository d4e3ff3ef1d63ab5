#pragma once

#include <QString>

#include "cases/CaseQueries.h"

// The header of a cases export.
constexpr const char* CaseExportHeader = "商品编号,状态,状态日期,店铺,链接,标题,相似度,结论,首次发现,最近发现,最近投诉,证据图片";

// Writes the cases the filter takes, in the tab's order, to csvPath with the program's
// CSV conventions (UTF-8 with byte-order mark, CR LF, quoted as the run report is),
// whole or not at all. Opens its own connection to the book at bookPath, so it may run
// on any thread. The number of cases written, or -1 with the reason in problem.
int ExportCases(const QString& bookPath, const CaseFilter& filter, const QString& csvPath, QString* problem = nullptr);
