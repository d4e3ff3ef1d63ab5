#pragma once

#include <QDateTime>
#include <QFile>
#include <QString>
#include <string>
#include <vector>

#include "base/CsvField.h"
#include "base/CsvFile.h"
#include "base/LineAppender.h"

class QWidget;

// The words of the result column.
constexpr const char* ResultAccepted = "成功";
constexpr const char* ResultNotAccepted = "未成功";
constexpr const char* ResultSkipped = "已投诉跳过";
constexpr const char* ResultStopped = "已停止";

// One line of a run's report.
struct ReportRow {
    std::string link;
    std::string result;      // one of the Result... words
    std::string reason;      // the cause in words
    std::string pageMessage; // the final page's own words
    QDateTime started;       // invalid: the link was never started
    qint64 elapsedMs = -1;   // negative: not started
    std::string complaintImage; // the file uploaded as the complaint image; empty: none
};

// The report of one run: reports/YYYYMMDD-HHMMSS.csv in the data directory, UTF-8
// with a byte-order mark so spreadsheet programs read it as Chinese, CR LF line ends.
// Each row is handed to the system whole as it is added, so a crash loses at most the
// link in progress, and a row that cannot be written (a full disk) leaves no part of
// itself behind.
class RunReport {
public:
    // Creates the file and writes the header; false (and Problem() says why) when the
    // directory or the file cannot be written.
    bool Open(const QString& dataDirectory, const QDateTime& start);
    bool IsOpen() const { return file_.IsOpen(); }
    QString Path() const { return file_.Path(); }
    QString Problem() const { return problem_; }

    // Appends a row; a picture of `page` is saved beside the report for a link that
    // did not succeed (when page is given). False, with the reason in Problem(), when
    // the row could not be written; the report then ends at the row before.
    bool Add(const ReportRow& row, QWidget* page);

private:
    LineAppender file_;
    QString pictureDir_;
    QString stamp_;
    QString problem_;
    int rows_ = 0;
};

// The newest report in the data directory's reports folder, or empty.
QString NewestReport(const QString& dataDirectory);
// The links of a report whose result is 未成功 or 已停止, in report order. A last row
// cut short (the program ended while writing it: no line end, and an open quote or,
// in a report of the program's own, fewer fields than the header) is left out, and
// cut set true.
std::vector<std::string> LinksToRetry(const QByteArray& reportBytes, bool* cut = nullptr);
