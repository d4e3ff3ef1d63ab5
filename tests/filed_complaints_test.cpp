// Reading the run reports back for the re-check: which links were filed, and when.
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "find/FiledComplaints.h"
#include "support/TestSupport.h"

namespace {

const char* const Bom = "\xEF\xBB\xBF";
const char* const Header = "序号,链接,商品编号,结果,原因,页面提示,开始时间,用时秒,截图\r\n";

std::string Seen(const std::vector<FiledComplaint>& filed)
{
    std::string text;
    for (const FiledComplaint& c : filed)
        text += c.itemNumber + " " + c.link + " " + c.filed.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString() + "\n";
    return text;
}

TEST(FiledComplaints, AcceptedLinksFromTheDateOnLatestFilingOfEachItem)
{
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
    for (const auto& c : cases)
        EXPECT_EQ(Seen(FiledComplaintsIn(c.reports, since)), c.expected) << c.name;
}

TEST(FiledComplaints, EveryReportOfTheDataDirectory)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("reports")));
    WriteFileBytes(dir.filePath(QStringLiteral("reports/20261201-100000.csv")),
                   QByteArray(Bom) + Header + "1,http://s.example/item.htm?id=61,61,成功,,,2026-12-01 10:00:00,7,\r\n");
    WriteFileBytes(dir.filePath(QStringLiteral("reports/20261202-100000.csv")),
                   QByteArray(Bom) + Header + "1,http://s.example/item.htm?id=62,62,成功,,,2026-12-02 10:00:00,7,\r\n");
    WriteFileBytes(dir.filePath(QStringLiteral("reports/notes.txt")),
                   QByteArray(Bom) + Header + "1,http://s.example/item.htm?id=63,63,成功,,,2026-12-02 10:00:00,7,\r\n");
    EXPECT_EQ(Seen(FiledComplaints(dir.path(), QDate(2026, 11, 1))),
              "61 http://s.example/item.htm?id=61 2026-12-01 10:00:00\n"
              "62 http://s.example/item.htm?id=62 2026-12-02 10:00:00\n");
    EXPECT_TRUE(FiledComplaints(dir.filePath(QStringLiteral("nowhere")), QDate(2026, 11, 1)).empty());
}

} // namespace
