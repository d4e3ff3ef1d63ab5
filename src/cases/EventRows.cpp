/*
 * Turns the current row of a query that selected EventColumns from EventSource into a
 * CaseEventRecord, reading by position. A NULL similarity becomes -1, and an event without a file
 * gets whatever toString gives the left join's NULL path.
 */
#include "cases/EventRows.h"

#include <QSqlQuery>
#include <QVariant>

#include "base/TextCodec.h"

CaseEventRecord EventOfRow(const QSqlQuery& query)
{
    CaseEventRecord r;
    r.kind = static_cast<EventKind>(query.value(0).toInt());
    r.at = query.value(1).toLongLong();
    r.result = FromQt(query.value(2).toString());
    r.link = FromQt(query.value(3).toString());
    r.title = FromQt(query.value(4).toString());
    r.shop = {FromQt(query.value(5).toString()), FromQt(query.value(6).toString()), FromQt(query.value(7).toString())};
    // -1 stands for "no similarity", so a stored 0 stays 0.
    r.similarity = query.value(8).isNull() ? -1 : query.value(8).toInt();
    r.reason = FromQt(query.value(9).toString());
    r.file = FromQt(query.value(10).toString());
    return r;
}
