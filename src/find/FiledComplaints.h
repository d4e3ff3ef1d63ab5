#pragma once

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <functional>
#include <string>
#include <vector>

// A complaint the marketplace accepted, as a run's report lists it.
struct FiledComplaint {
    std::string link;
    std::string itemNumber; // the report's, else the link's; empty for a link without one
    QDateTime filed;        // the row's start time
};

// The accepted complaints (结果 成功) of these reports' bytes, filed on `since` or later:
// one per item (a link without item number counts as its own item), the latest filing,
// oldest first. Columns are found by their header, so a report with columns added or
// moved still reads; a row without link or a readable start time is passed over.
std::vector<FiledComplaint> FiledComplaintsIn(const std::vector<QByteArray>& reports, const QDate& since);

// The same over every reports/*.csv of the data directory; `progress` hears of each
// report read (reports done, reports in all).
std::vector<FiledComplaint> FiledComplaints(const QString& dataDirectory, const QDate& since,
                                            const std::function<void(int done, int total)>& progress = {});
