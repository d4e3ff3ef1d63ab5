// Reading the run reports back for the re-check: which links were filed, and when.
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "cases/CaseBook.h"
#include "find/FiledComplaints.h"
#include "find/RecheckInput.h"
#include "images/EvidenceFile.h"
#include "support/CaseFixtures.h"
#include "support/TestSupport.h"

namespace {

// The UTF-8 byte order mark the reports start with; the LF-ended report in the header case has
// none and is still read, so the reader accepts either.
const char* const Bom = "\xEF\xBB\xBF";
// The nine columns in the run's own order; the cases below add a column or move them around, and
// the reader still finds 链接, 结果 and 开始时间 by their header names.
const char* const Header = "序号,链接,商品编号,结果,原因,页面提示,开始时间,用时秒,截图\r\n";

// One "number link time" line per filing, in the order returned, so each comparison checks the
// oldest-first order as well. An empty item number gives a line starting with a space.
std::string Seen(const std::vector<FiledComplaint>& filed)
{
    std::string text;
    for (const FiledComplaint& c : filed)
        text += c.itemNumber + " " + c.link + " " + c.filed.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString() + "\n";
    return text;
}

// Within each case only 成功 rows dated on or after the date count, one per item, and that item's
// latest filing wins.
TEST(FiledComplaints, AcceptedLinksFromTheDateOnLatestFilingOfEachItem)
{
    // The bound is inclusive by time of day: a filing at 2026-11-17 00:00:00 counts, one at
    // 23:59:59 the day before does not.
    const QDate since(2026, 11, 17);
    const struct {
        const char* name;
        std::vector<QByteArray> reports;
        const char* expected; // "number link time" lines, oldest first
    } cases[] = {
        {"only 成功 counts",
         {QByteArray(Bom) + Header +
          "1,http://s.example/item.htm?id=11,11,成功,,,2026-12-01 10:00:00,7,\r\n"
          "2,http://s.example/item.htm?id=12,12,未成功,投诉没有被接受,,2026-12-01 10:00:07,7,1.png\r\n"
          "3,13,13,已投诉跳过,已在投诉记录中,,,,\r\n"
          "4,http://s.example/item.htm?id=14,14,已停止,,,2026-12-01 10:00:14,1,\r\n"},
         "11 http://s.example/item.htm?id=11 2026-12-01 10:00:00\n"},
        {"on the date counts, the day before does not",
         {QByteArray(Bom) + Header +
          "1,http://s.example/item.htm?id=21,21,成功,,,2026-11-16 23:59:59,7,\r\n"
          "2,http://s.example/item.htm?id=22,22,成功,,,2026-11-17 00:00:00,7,\r\n"},
         "22 http://s.example/item.htm?id=22 2026-11-17 00:00:00\n"},
        // A column appended after 截图 by a later version, and one with columns moved, LF line ends.
        {"columns found by their header",
         {QByteArray(Bom) + "序号,链接,商品编号,结果,原因,页面提示,开始时间,用时秒,截图,取证图片\r\n"
                            "1,\"http://s.example/item.htm?id=31&t=a,b\",31,成功,,,2026-12-02 08:00:00,7,,evidence/31.jpg\r\n",
          "开始时间,结果,链接\n2026-12-03 09:00:00,成功,http://s.example/item.htm?id=32\n"},
         "31 http://s.example/item.htm?id=31&t=a,b 2026-12-02 08:00:00\n"
         "32 http://s.example/item.htm?id=32 2026-12-03 09:00:00\n"},
        // The same item filed again (in another report, written otherwise): the latest filing.
        {"one row per item",
         {QByteArray(Bom) + Header + "1,http://s.example/item.htm?id=41,41,成功,,,2026-12-05 10:00:00,7,\r\n",
          QByteArray(Bom) + Header +
              "1,https://item.example.com/item.htm?ID=０４１,41,成功,,,2026-12-09 10:00:00,7,\r\n"
              "2,http://s.example/item.htm?id=41,41,成功,,,2026-12-07 10:00:00,7,\r\n"
              "3,https://m.example/short,,成功,,,2026-12-08 10:00:00,7,\r\n"
              "4,https://m.example/short,,成功,,,2026-12-06 10:00:00,7,\r\n"},
         " https://m.example/short 2026-12-08 10:00:00\n"
         "41 https://item.example.com/item.htm?ID=０４１ 2026-12-09 10:00:00\n"},
        {"malformed rows and reports are passed over",
         {QByteArray(Bom) + Header +
              "1,http://s.example/item.htm?id=51,51,成功\r\n"                           // cut short
              "2,http://s.example/item.htm?id=52,52,成功,,,2026-13-40 99:00:00,7,\r\n"  // no such time
              "3,,53,成功,,,2026-12-01 10:00:00,7,\r\n"                                 // no link
              "4,\"http://s.example/item.htm?id=54,54,成功,,,2026-12-01 10:00:00,7,\r\n" // quote never closed
              "\r\n",
          QByteArray(Bom) + "序号,链接,商品编号\r\n1,http://s.example/item.htm?id=55,55\r\n", // no 结果 column
          QByteArray(), QByteArray("\xFF\xFE\x00\x00garbage", 11),
          QByteArray(Bom) + Header + "1,http://s.example/item.htm?id=56,56,成功,,,2026-12-01 10:00:00,7,\r\n"},
         "56 http://s.example/item.htm?id=56 2026-12-01 10:00:00\n"},
    };
    // Each case passes all its reports in one call, so an item filed in two reports collapses to
    // one line. In "one row per item", 41 keeps its 12-09 row with the link as written there,
    // fullwidth digits and all. The two short-link rows have no number and give one line, at
    // 12-08. In the malformed case, the empty report, the garbage bytes and the report without 结果
    // are skipped without stopping the report after them.
    for (const auto& c : cases)
        EXPECT_EQ(Seen(FiledComplaintsIn(c.reports, since)), c.expected) << c.name;
}

// Reads the reports folder of a data directory instead of reports handed over as bytes.
TEST(FiledComplaints, EveryReportOfTheDataDirectory)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("reports")));
    WriteFileBytes(dir.filePath(QStringLiteral("reports/20261201-100000.csv")),
                   QByteArray(Bom) + Header + "1,http://s.example/item.htm?id=61,61,成功,,,2026-12-01 10:00:00,7,\r\n");
    WriteFileBytes(dir.filePath(QStringLiteral("reports/20261202-100000.csv")),
                   QByteArray(Bom) + Header + "1,http://s.example/item.htm?id=62,62,成功,,,2026-12-02 10:00:00,7,\r\n");
    // This file holds a valid 成功 row but is not named like the reports, and 63 stays out of the
    // result, so it is not read.
    WriteFileBytes(dir.filePath(QStringLiteral("reports/notes.txt")),
                   QByteArray(Bom) + Header + "1,http://s.example/item.htm?id=63,63,成功,,,2026-12-02 10:00:00,7,\r\n");
    EXPECT_EQ(Seen(FiledComplaints(dir.path(), QDate(2026, 11, 1))),
              "61 http://s.example/item.htm?id=61 2026-12-01 10:00:00\n"
              "62 http://s.example/item.htm?id=62 2026-12-02 10:00:00\n");
    // A data directory that does not exist gives an empty list, not a failure.
    EXPECT_TRUE(FiledComplaints(dir.filePath(QStringLiteral("nowhere")), QDate(2026, 11, 1)).empty());
}

// The re-check reads its links from the case book, where the run writes each filing as
// it happens; a report the book never took in is not read then. Without a book the
// reports are read. Either way the evidence pictures' originals join the seller's, once each.
TEST(FiledComplaints, TheBookGivesEachItemsLatestAcceptedFilingAndTheEvidenceOriginals)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    {
        // The book exists only inside this block, so it is gone before the re-check reads
        // cases.sqlite on its own.
        CaseBook book;
        // The test waits until the book is no longer Busy after Open and only then writes to it.
        ASSERT_TRUE(book.Open(dir.path()) && WaitUntil([&] { return !book.Busy(); }));
        EventBatch batch;
        // 71 is filed at its own link; the later find at another link must not replace it in the
        // result.
        FilingEvent first = FilingOf("71", LocalTime("2026-12-01 10:00:00"));
        first.link = "http://s.example/item.htm?id=71&filed=1";
        // Expected from these filings: 72 at 12-03, since its 12-05 row is 未成功. 73 is dropped as
        // before the date and 74 as 已停止. 76 keeps the later of its two rows, 11-30.
        batch.filings = {first,
                         FilingOf("72", LocalTime("2026-12-03 10:00:00")),
                         FilingOf("72", LocalTime("2026-12-05 10:00:00"), "未成功"),
                         FilingOf("73", LocalTime("2026-11-10 10:00:00")),
                         FilingOf("74", LocalTime("2026-12-02 10:00:00"), "已停止"),
                         FilingOf("76", LocalTime("2026-11-20 10:00:00")),
                         FilingOf("76", LocalTime("2026-11-30 10:00:00"))};
        // A later find shows the item at another link: the one filed is looked at again.
        batch.found = {FindOf("71", LocalTime("2026-12-04 10:00:00"))};
        EXPECT_EQ(book.Write(batch).failed, 0);
    }
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("reports")));
    // This report is written straight to disk and never goes through the book, so 75 appears only
    // when the reports are read.
    WriteFileBytes(dir.filePath(QStringLiteral("reports/20261206-100000.csv")),
                   QByteArray(Bom) + Header + "1,http://s.example/item.htm?id=75,75,成功,,,2026-12-06 10:00:00,7,\r\n");
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("evidence")));
    // Pictures with originals for 71 (/o/a.jpg) and for 72 and 76 (/o/b.jpg). Since
    // source.originals already holds /o/a.jpg, the book read gives a then b, each once.
    for (const char* item : {"71", "72", "76"}) {
        WriteFileBytes(dir.filePath(QStringLiteral("evidence/%1.jpg").arg(QLatin1String(item))), QByteArray("jpeg"));
        const QString original = std::string(item) == "71" ? QStringLiteral("/o/a.jpg") : QStringLiteral("/o/b.jpg");
        ASSERT_EQ(WriteEvidenceOriginal(dir.path(), item, original), QString());
    }

    RecheckSource source;
    source.dataDirectory = dir.path();
    source.bookPath = dir.filePath(QStringLiteral("cases.sqlite"));
    source.since = QDate(2026, 11, 17);
    source.originals = {QStringLiteral("/o/a.jpg")};
    int lastDone = -1, lastTotal = -1;
    // The progress callback keeps only the last values; the final report is 3 of 3.
    const RecheckInput fromBook = ReadRecheckInputNow(source, [&](int done, int total) { lastDone = done, lastTotal = total; });
    EXPECT_TRUE(fromBook.fromBook) << fromBook.problem.toStdString();
    EXPECT_EQ(Seen(fromBook.filed), "76 https://item.example.com/item.htm?id=76 2026-11-30 10:00:00\n"
                                    "71 http://s.example/item.htm?id=71&filed=1 2026-12-01 10:00:00\n"
                                    "72 https://item.example.com/item.htm?id=72 2026-12-03 10:00:00\n");
    EXPECT_EQ(fromBook.originals, (std::vector<QString>{QStringLiteral("/o/a.jpg"), QStringLiteral("/o/b.jpg")}));
    EXPECT_EQ(lastDone, 3);
    EXPECT_EQ(lastTotal, 3);

    // On a worker, as the window asks for it.
    QFuture<RecheckInput> read = ReadRecheckInput(source);
    // The worker's single result must match the direct read above.
    ASSERT_TRUE(WaitUntil([&] { return read.isFinished(); }));
    ASSERT_EQ(read.resultCount(), 1);
    EXPECT_EQ(Seen(read.result().filed), Seen(fromBook.filed));

    // Without a book path the reports are read. Only 75 is filed there and it has no evidence
    // picture, so no original joins source.originals.
    source.bookPath.clear();
    const RecheckInput fromReports = ReadRecheckInputNow(source);
    EXPECT_FALSE(fromReports.fromBook);
    EXPECT_EQ(Seen(fromReports.filed), "75 http://s.example/item.htm?id=75 2026-12-06 10:00:00\n");
    EXPECT_EQ(fromReports.originals, source.originals);

    // A book that cannot be read says why, and the reports are read instead.
    source.bookPath = dir.filePath(QStringLiteral("nowhere/cases.sqlite"));
    const RecheckInput unreadable = ReadRecheckInputNow(source);
    EXPECT_FALSE(unreadable.fromBook);
    EXPECT_FALSE(unreadable.problem.isEmpty());
    EXPECT_EQ(Seen(unreadable.filed), Seen(fromReports.filed));
}

} // namespace
