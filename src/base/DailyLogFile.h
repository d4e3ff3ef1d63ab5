#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <string>

#include "base/LineAppender.h"

// A copy of the activity log on disk, one file a day: "YYYY-MM-DD.log" (the local
// date of each line) in one folder, UTF-8, appended to, each line led by its local
// time ("HH:MM:SS "). Every line is handed to the system whole as it is written, so a
// crash loses none, and a line that does not fit (a full disk) leaves no part of
// itself; a file found ending in a cut line is cut back to its last whole one first.
//
// The log on disk is a help, never a reason to stop: a folder or file that cannot be
// made gives one warning on stderr for the object's whole life and the lines of that
// day go nowhere; the next day is tried afresh without a warning. A line that cannot
// be written is lost alone (one warning too): the next one is tried again.
// Only a regular file is ever written (a FIFO put there never holds the program).
// Interface thread only, like the activity log itself.
class DailyLogFile {
public:
    explicit DailyLogFile(QString folder);
    DailyLogFile(const DailyLogFile&) = delete;
    DailyLogFile& operator=(const DailyLogFile&) = delete;

    const QString& Folder() const { return folder_; }
    // The file of a day's lines.
    QString PathFor(QDate day) const;

    void Write(const std::string& line);
    void Write(const std::string& line, const QDateTime& at);

    // Removes the day files whose date lies more than `keepDays` days before today;
    // files named otherwise (or for a date that does not exist) stay. How many went.
    int RemoveOldFiles(QDate today, int keepDays = 30) const;

private:
    bool OpenFor(QDate day);
    void WarnOnce(const QString& problem);

    QString folder_;
    LineAppender file_;
    QDate openDay_;   // the day file_ belongs to; also set when opening it failed
    bool warned_ = false;
};
