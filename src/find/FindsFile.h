#pragma once

#include <QDateTime>
#include <QString>
#include <string>
#include <utility>
#include <vector>

#include "find/FoundItem.h"

// Saves a search's items as finds/YYYYMMDD-HHMMSS.csv in the data directory, with the
// run report's conventions (UTF-8 with byte-order mark, CR LF, fields quoted as the
// report quotes them), one row per item in the order given under the header
// 链接,商品编号,相似度,结论,候选图片网址,原图,标题,标记 (结论 of an unreadable picture with
// why; 标记 what keeps an item from a complaint: 自己的商品, 已投诉, ...), then a row for each
// original the search by picture could not upload (结论 "没能上传图片：" and why, 原图 the
// original). Returns the
// file's path, or empty with the reason in problem. A second save within the same second
// gets a name of its own.
QString SaveFinds(const QString& dataDirectory, const std::vector<FoundItem>& items, const QDateTime& when,
                  QString* problem = nullptr,
                  const std::vector<std::pair<QString, std::string>>& uploadFailures = {});
