#pragma once

#include "cases/CaseSummary.h"

class QSqlQuery;

// The events table read back as CaseEventRecords: every read of events selects these
// columns from this source (events as e, its file as f), in the order the rule takes them.
constexpr const char* EventColumns =
    "e.kind, e.at, e.result, e.link, e.title, e.shop_id, e.shop_link, e.shop_name, e.similarity, e.reason, f.path";
constexpr const char* EventSource = "events e LEFT JOIN files f ON f.id = e.file";
constexpr const char* EventOrder = "e.at, e.kind, e.result, e.file";

// The event of the query's current row.
CaseEventRecord EventOfRow(const QSqlQuery& query);
