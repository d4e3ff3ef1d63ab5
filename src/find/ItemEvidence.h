#pragma once

#include <QImage>
#include <QObject>
#include <QString>
#include <functional>
#include <string>
#include <vector>

#include "find/FoundItem.h"

// The evidence picture of a found item: the picture fetched from its listing or item
// page beside the original it matches (read from match.originalName), the common
// region outlined, and the caption "link  time found  相似度 n". No widget is touched,
// so any thread may make one.

QString EvidenceCaption(const FoundItem& item);

// Null, with problem saying why, when the item keeps no picture (only 疑似 and 盗图
// items do) or the original cannot be read.
QImage MakeItemEvidence(const FoundItem& item, QString* problem);

// Makes it and saves it as evidence/<item number>.jpg under the data directory, the
// original's path inside; its path, or empty with problem saying why.
QString SaveItemEvidence(const FoundItem& item, const QString& dataDirectory, QString* problem);

struct EvidenceSaving {
    int saved = 0;
    std::vector<std::string> problems; // "item number：why", one per item not saved
};
// Saves each item's evidence on a worker thread and returns at once; `done` follows on the
// calling thread once all are saved, unless `context` has gone by then.
void SaveEvidenceOf(const std::vector<FoundItem>& items, const QString& dataDirectory, QObject* context,
                    std::function<void(const EvidenceSaving&)> done);

// The original the item's saved evidence picture was made from, when it is still a file;
// empty otherwise.
QString EvidenceOriginalOf(const QString& dataDirectory, const std::string& itemNumber);
