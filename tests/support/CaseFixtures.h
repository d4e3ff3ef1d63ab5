#pragma once

#include <QDateTime>
#include <QString>
#include <string>

#include "cases/CaseEvents.h"

// Events and looks into a case book, for the case book's tests and benchmark.

// A local time written "yyyy-MM-dd HH:mm:ss".
QDateTime LocalTime(const char* text);

FoundEvent FindOf(const std::string& item, const QDateTime& when, const std::string& verdict = "盗图",
                  int similarity = 90, const ShopRef& shop = {});
FilingEvent FilingOf(const std::string& item, const QDateTime& when, const std::string& result = "成功");
RecheckEvent RecheckOf(const std::string& item, const QDateTime& when, const std::string& outcome);

// Every row of every table of the book at path, in a fixed order, one per line.
std::string BookDump(const QString& bookPath);
// The result of PRAGMA integrity_check on the book at path ("ok" when sound).
std::string BookIntegrity(const QString& bookPath);
