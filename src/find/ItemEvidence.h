#pragma once

#include <QImage>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <string>
#include <vector>

#include "find/FoundItem.h"

// The evidence picture of a found item: the picture fetched from its listing or item
// page beside the original it matches (read from match.originalName), the common
// region outlined, under the labels 被投诉商品图片 and 我的原图, and the caption: the
// copy's link, the seller's own item link (myLink, left out when empty), the time it
// was found and the similarity. No widget is touched, so any thread may make one.

QStringList EvidenceCaption(const FoundItem& item, const std::string& myLink);

// Null, with problem saying why, when the item keeps no picture (only 疑似 and 盗图
// items do) or the original cannot be read.
QImage MakeItemEvidence(const FoundItem& item, const std::string& myLink, QString* problem);

// Makes it and saves it as evidence/<item number>.jpg under the data directory, and the
// original's path beside it (EvidenceOriginal), never inside the picture; the picture's
// path, or empty with problem saying why.
QString SaveItemEvidence(const FoundItem& item, const QString& dataDirectory, const std::string& myLink,
                         QString* problem);

struct EvidenceSaving {
    int saved = 0;
    std::vector<std::string> savedItems; // the item numbers whose picture was saved
    std::vector<std::string> problems; // "item number：why", one per item not saved
};
// Saves each item's evidence on a worker thread and returns at once; `done` follows on the
// calling thread once all are saved, unless `context` has gone by then.
void SaveEvidenceOf(const std::vector<FoundItem>& items, const QString& dataDirectory, const std::string& myLink,
                    QObject* context, std::function<void(const EvidenceSaving&)> done);
