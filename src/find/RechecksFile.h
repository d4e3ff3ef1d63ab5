#pragma once

#include <QDateTime>
#include <QString>
#include <vector>

#include "find/RecheckItem.h"

// Saves a re-check as rechecks/YYYYMMDD-HHMMSS.csv in the data directory, with the run
// report's conventions, one row per link in the order given under the header
// 链接,商品编号,投诉日期,复查结论,相似度,候选图片网址,说明 (similarity and picture only for a
// link still copied; 说明 the outcome's reason: 需要登录, 访问受限（403）, HTTP n, ...). Returns the file's path, or empty with the reason in problem.
QString SaveRechecks(const QString& dataDirectory, const std::vector<RecheckItem>& items, const QDateTime& when,
                     QString* problem = nullptr);
