#pragma once

#include <QDateTime>
#include <QString>
#include <vector>

#include "find/FoundItem.h"

QString SaveFinds(const QString& dataDirectory, const std::vector<FoundItem>& items, const QDateTime& when,
                  QString* problem = nullptr);
