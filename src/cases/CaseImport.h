#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <functional>

#include "cases/CaseEvents.h"

class CaseWriter;

// A file larger than this is none the program wrote (a run of 100,000 links stays far
// below it); it is passed over, not read into memory.
inline constexpr qint64 MostSourceFileBytes = qint64(256) << 20;

// Reading the files the finder, the run and the re-check wrote into the book. Columns
// are found by their header's names (through ParseCsv), so files with columns added
// or moved read the same; a row without item number (in its column or its link) is
// passed over. Each reads the file's bytes; `stamp` is the file's time, from its name.

// finds/*.csv: 链接,商品编号,相似度,结论,候选图片网址,原图,标题. A row is a find at the file's
// time; only 盗图 and 疑似 rows make cases.
EventBatch FindsFileEvents(const QByteArray& bytes, const QDateTime& stamp, const QString& file);
// reports/*.csv: 序号,链接,商品编号,结果,原因,页面提示,开始时间,用时秒,截图[,投诉图片]. A row
// is a filing at its 开始时间, or at the file's time when it has none (a link never started).
EventBatch ReportFileEvents(const QByteArray& bytes, const QDateTime& stamp, const QString& file);
// rechecks/*.csv: 链接,商品编号,投诉日期,复查结论,相似度,候选图片网址[,说明]. A row is a
// re-check at the file's time.
EventBatch RechecksFileEvents(const QByteArray& bytes, const QDateTime& stamp, const QString& file);

// The time a file's name gives (YYYYMMDD-HHMMSS.csv, or -n after it), else invalid.
QDateTime FileStamp(const QString& fileName);

struct ImportSummary {
    int files = 0;
    WriteCounts events;
    bool finished = false; // every file was read (not interrupted, no write failed)
};

// Writes every finds/, reports/ and rechecks/ *.csv of the data directory into the book
// (a file's rows a few hundred at a time, each lot one transaction), then the evidence
// pictures (evidence/<item number>.jpg) of the cases it holds, and notes in the book
// that the import was made. Reading the same files again adds nothing. `stop` is asked
// between lots; when it says so the import ends there. `progress` hears of each file
// read (files done, files in all).
ImportSummary ImportCaseFiles(CaseWriter& writer, const QString& dataDirectory, const std::function<bool()>& stop = {},
                              const std::function<void(int done, int total)>& progress = {});
