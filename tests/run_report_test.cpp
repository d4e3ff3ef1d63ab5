// A run the user steers and looks back on, in the real main window against the
// sandbox marketplace: the stop button, the progress in the title, the report of
// each run (its bytes and pictures), retrying from a report and pending.txt.
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QRegularExpression>

#include "find/FiledComplaints.h"
#include "find/FindsFile.h"
#include "run/PendingLinks.h"
#include "support/RunWindow.h"

namespace {

// Three links the sandbox accepts. The digits after "id=" are what the report's item-number column
// holds for a link, as the row for 920001 in the quoting test shows.
const std::string Link1 = "https://item.example.com/item.htm?id=920001";
const std::string Link2 = "https://item.example.com/item.htm?id=920002";
const std::string Link3 = "https://item.example.com/item.htm?id=920003";
// Refused by the sandbox; a comma and quotes for the report's quoting.
const std::string Refused = "https://item.example.com/item.htm?id=920004&submit-fails&q=a,\"b\"";

// Fixture for tests that drive the main window and then read its title, its controls and the
// report files written under the test's temporary folder.
class RunReportTest : public RunWindowTest {
protected:
    QString Title() const { return G().MainWindowHandle->windowTitle(); }
    // Drives the retry link by emitting the label's linkActivated with the anchor "#0", as a click
    // on the link would. ASSERT_NE inside this void helper returns only from the helper, so a
    // missing label fails the test but the caller goes on.
    static void ClickRetry()
    {
        auto* link = qobject_cast<QLabel*>(WindowBase::FindDialogItem(G().MainWindowHandle, 1016));
        ASSERT_NE(link, nullptr);
        emit link->linkActivated(QStringLiteral("#0"));
    }
    static bool Enabled(const WindowBase& control) { return control.GetHandle()->isEnabled(); }
    // Reports are written to, and listed from, the "reports" folder under the test's temporary
    // folder.
    QString Reports() const { return dir.filePath(QStringLiteral("reports")); }
};

// Parses a report and drops its header record. The emptiness check keeps erase from running on an
// empty result.
std::vector<std::vector<std::string>> Rows(const QString& report)
{
    auto records = ParseCsv(ReadFileBytes(report));
    if (!records.empty())
        records.erase(records.begin());
    return records;
}

TEST_F(RunReportTest, StopDuringTheSecondLinkKeepsItAndTheRestInTheBox)
{
    std::string log, box;
    QString titleDuring, titleAfter, accessibleName;
    QByteArray pendingDuring;
    std::vector<std::vector<std::string>> rowsDuring;
    // Each flag starts as the opposite of what the checks below expect. If the lambda stops early
    // on a failed ASSERT, the checks then fail instead of passing on their defaults.
    bool stopBefore = true, stopDuring = false, stopAfter = true, startAfter = false, windowOpen = false;
    RunMainWindow([&] {
        ASSERT_TRUE(Prepare());
        FillInputs();
        Globals& g = G();
        stopBefore = Enabled(g.StopButton);
        accessibleName = g.StopButton.GetHandle()->accessibleName();
        EXPECT_EQ(g.StopButton.GetHandle()->size(), g.StartButton.GetHandle()->size());
        LogWatch watch;
        // Fires once, when link 2's start line is logged. Link 1 is filed by then and link 2 has
        // just begun, so the stop leaves links 2 and 3.
        watch.OnFirst(" 第2个链接开始操作 " + Link2, [&] {
            titleDuring = Title();
            stopDuring = Enabled(g.StopButton);
            // What a crash now would leave: link 1 has its row and is no longer pending.
            pendingDuring = ReadFileBytes(dir.filePath(QStringLiteral("pending.txt")));
            rowsDuring = Rows(NewestReport(dir.path()));
            // The stop is pressed from inside the log callback, while the run is still going.
            static_cast<QPushButton*>(g.StopButton.GetHandle())->click();
        });
        PressStart(Link1 + "\r\n" + Link2 + "\r\n" + Link3 + "\r\n");
        log = g.LogEdit.Text();
        box = g.LinkListEdit.Text();
        titleAfter = Title();
        stopAfter = Enabled(g.StopButton);
        // After the run, start, log-in and retry must all be usable again. One bool keeps all
        // three.
        startAfter = Enabled(g.StartButton) && Enabled(g.LoginLink) && Enabled(g.RetryLink);
        windowOpen = g.MainWindowHandle->isVisible();
    });
    EXPECT_EQ(accessibleName, QStringLiteral("停止"));
    EXPECT_FALSE(stopBefore);
    EXPECT_TRUE(stopDuring);
    EXPECT_FALSE(stopAfter);
    EXPECT_TRUE(startAfter);
    EXPECT_TRUE(windowOpen);
    // The minutes left depend on how long link 1 took: any whole number from 1 on.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Morvane Pictrel 1\\.2 — 第 2/3 个 · 成功 1 · 未成功 0 · 约剩 [1-9][0-9]* 分钟$"))
                    .match(titleDuring)
                    .hasMatch())
        << titleDuring.toStdString();
    EXPECT_EQ(titleAfter, QStringLiteral("Morvane Pictrel 1.2"));
    // During the run pending.txt holds exactly the links not yet done, CRLF-ended. Link 1 leaves
    // it once its report row is written.
    EXPECT_EQ(pendingDuring, QByteArray((Link2 + "\r\n" + Link3 + "\r\n").c_str()));
    ASSERT_EQ(rowsDuring.size(), 1u);
    EXPECT_EQ(rowsDuring[0][1], Link1);

    EXPECT_EQ(box, Link2 + "\r\n" + Link3 + "\r\n");
    EXPECT_TRUE(log.ends_with("----已停止，剩余2个链接留在列表中\r\n" + RunEndLine(1, 0, 0) + "\r\n")) << log;
    // pending.txt is deleted at the end of a run, even a stopped one.
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("pending.txt"))));
    EXPECT_EQ(Submissions().size(), 1);

    const auto rows = Rows(NewestReport(dir.path()));
    ASSERT_EQ(rows.size(), 3u);
    const char* results[] = {"成功", "已停止", "已停止"};
    const std::string links[] = {Link1, Link2, Link3};
    for (std::size_t i = 0; i < 3; ++i) {
        // Every row has ten fields, the same count as the header checked in the next test: 0 is
        // the number, 1 the link, 3 the result, 6 the start time, 8 the picture and 9 the
        // complaint image.
        ASSERT_EQ(rows[i].size(), 10u) << i;
        EXPECT_EQ(rows[i][0], std::to_string(i + 1));
        EXPECT_EQ(rows[i][1], links[i]);
        EXPECT_EQ(rows[i][3], results[i]) << i;
    }
    EXPECT_EQ(rows[0][8], "");  // no picture of a success
    // The complaint image link 1 uploaded; link 2 was stopped before its upload, link 3 never began.
    EXPECT_EQ(rows[0][9], FromQt(dir.filePath(QStringLiteral("complaint.png"))));
    EXPECT_EQ(rows[1][9], "");
    EXPECT_EQ(rows[2][9], "");
    EXPECT_NE(rows[1][6], "");  // link 2 was started
    EXPECT_EQ(rows[2][6], "");  // link 3 never was
}

TEST_F(RunReportTest, TheReportIsUtf8WithAMarkCrLfAndQuotedFieldsAndTheRetryLinkPutsTheFailedLinkBack)
{
    // A history entry for item 123456 makes the bare "123456" line a skip, so the run ends with
    // one success, one failure and one skip.
    ASSERT_TRUE(market.SetHistory({QStringLiteral("商品编号:123456 2012-05-01")}));
    std::string log, boxAfterRetry, retryLine;
    RunMainWindow([&] {
        ASSERT_TRUE(Prepare());
        FillInputs();
        PressStart("123456\r\n" + Link1 + "\r\n" + Refused + "\r\n");
        log = G().LogEdit.Text();
        ClickRetry();
        boxAfterRetry = G().LinkListEdit.Text();
        const std::string after = G().LogEdit.Text();
        // Keeps only the text the retry appended after the run's log. This relies on the retry
        // appending, not rewriting, the log.
        retryLine = after.substr(log.size());
    });
    const QStringList reports = QDir(Reports()).entryList({QStringLiteral("*.csv")}, QDir::Files);
    ASSERT_EQ(reports.size(), 1);
    // One CSV per run, named by the run's start as eight digits, a dash and six digits.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{8}-\\d{6}\\.csv$")).match(reports[0]).hasMatch()) << reports[0].toStdString();
    const QString report = QDir(Reports()).filePath(reports[0]);
    // The screenshot folder has the report's name without ".csv". The failed third row's picture
    // is "<stamp>/3.png", named by its row number.
    const QString stamp = QFileInfo(report).completeBaseName();
    EXPECT_TRUE(log.ends_with("----本次完成：成功 1 个，未成功 1 个，跳过 1 个。报告：" + report.toStdString() + "\r\n")) << log;

    const QByteArray bytes = ReadFileBytes(report);
    // Matches the start time and the whole seconds taken, with the comma between them and the one
    // after.
    const QString time = QStringLiteral("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d,\\d+,");
    // The last column names the complaint image each filed link uploaded.
    const QString complaint = QRegularExpression::escape(dir.filePath(QStringLiteral("complaint.png")));
    // The whole file after the mark, as a pattern. The skipped row leaves every later field empty.
    // The refused link holds a comma and quotes, so it is quoted and its quotes are doubled:
    // …q=a,"b" is written as "…q=a,""b""".
    const QString expected = QStringLiteral("^序号,链接,商品编号,结果,原因,页面提示,开始时间,用时秒,截图,投诉图片\r\n"
                                            "1,123456,123456,已投诉跳过,已在投诉记录中,,,,,\r\n"
                                            "2,https://item\\.example\\.com/item\\.htm\\?id=920001,920001,成功,,,") +
                             time + QStringLiteral(",") + complaint + QStringLiteral("\r\n"
                                                   "3,\"https://item\\.example\\.com/item\\.htm\\?id=920004&submit-fails&q=a,\"\"b\"\"\",920004,"
                                                   "未成功,投诉没有被接受,提交失败：该商品已有投诉在处理中,") +
                             time + QRegularExpression::escape(stamp + QStringLiteral("/3.png")) + QStringLiteral(",") +
                             complaint + QStringLiteral("\r\n$");
    // The file begins with the UTF-8 mark, and the pattern is matched on the bytes after those
    // three.
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    EXPECT_TRUE(QRegularExpression(expected).match(QString::fromUtf8(bytes.mid(3))).hasMatch()) << bytes.constData();
    // Every LF belongs to a CRLF, so no row ends with a bare LF.
    EXPECT_EQ(bytes.count('\n'), bytes.count("\r\n"));
    const QImage picture(QDir(Reports()).filePath(stamp + QStringLiteral("/3.png")), "PNG");
    EXPECT_FALSE(picture.isNull());
    // A picture is saved only for the failed row, not for the skipped or successful ones.
    EXPECT_EQ(QDir(QDir(Reports()).filePath(stamp)).entryList(QDir::Files).size(), 1); // only the failed link's

    // Only the 未成功 row goes back into the box; the success and the skip stay out.
    EXPECT_EQ(boxAfterRetry, Refused + "\r\n");
    EXPECT_EQ(retryLine, "  重试未成功：已把1个链接放进列表（" + report.toStdString() + "）\r\n");
}

TEST_F(RunReportTest, RetryTakesTheNewestReportAndSaysWhenThereIsNone)
{
    std::string logNone, box, logLine;
    RunMainWindow([&] {
        // The log is cleared first so logNone holds only what the retry with no report wrote.
        G().LogEdit.Text("");
        ClickRetry();
        logNone = G().LogEdit.Text();
        QDir().mkpath(Reports());
        // An older report, and a newer one as a spreadsheet program may have saved it.
        WriteFileBytes(QDir(Reports()).filePath(QStringLiteral("20240101-080000.csv")),
                       "\xEF\xBB\xBF序号,链接,商品编号,结果\r\n1,old,,未成功\r\n");
        // The newer report uses bare LF line ends, has no final line end, and holds quoted fields
        // with a comma, doubled quotes and an embedded CRLF.
        WriteFileBytes(QDir(Reports()).filePath(QStringLiteral("20250301-120000.csv")),
                       "\xEF\xBB\xBF序号,链接,商品编号,结果,原因\n1,a,,成功,\n2,\"b,\"\"c\"\"\",,未成功,x\n"
                       "3,d,,已投诉跳过,\n4,\"e\r\nf\",,已停止,\n5,g,,已停止");
        // Text already in the box is replaced, not kept: "typed" is missing from the expected box.
        G().LinkListEdit.Text("typed\r\n");
        G().LogEdit.Text("");
        ClickRetry();
        box = G().LinkListEdit.Text();
        logLine = G().LogEdit.Text();
    });
    EXPECT_EQ(logNone, "  还没有报告，没有可重试的链接\r\n");
    // Rows 2 (未成功), 4 and 5 (已停止) are taken, while rows 1 (成功) and 3 (skipped) are not, and "old"
    // from the older file never appears. Row 4's field "e\r\nf" becomes two lines, so three links
    // fill four lines.
    EXPECT_EQ(box, "b,\"c\"\r\ne\r\nf\r\ng\r\n");
    EXPECT_EQ(logLine, "  重试未成功：已把3个链接放进列表（" + FromQt(QDir(Reports()).filePath(QStringLiteral("20250301-120000.csv"))) + "）\r\n");
}

TEST_F(RunReportTest, PendingLinksOfACutOffRunGoBackIntoTheBoxAsFarAsTheyCanBeRead)
{
    // Blank lines, a line that is not UTF-8, all three line ends and a last line cut in
    // the middle of a character.
    WriteFileBytes(dir.filePath(QStringLiteral("pending.txt")),
                   QByteArray((Link1 + "\r\n\r\n  \r\n\xff\xfe bad\r\n" + Link2 + "\n链接三\r链接四\r\n半个\xe5\x95").c_str()));
    std::string box, log;
    RunMainWindow([&] {
        box = G().LinkListEdit.Text();
        log = G().LogEdit.Text();
    });
    // Blank and whitespace-only lines are dropped, and so is the line that is not UTF-8. LF, CR
    // and CRLF all end a line, and the last line, cut inside a character, is dropped. That leaves
    // four links.
    EXPECT_EQ(box, Link1 + "\r\n" + Link2 + "\r\n链接三\r\n链接四\r\n");
    EXPECT_TRUE(log.ends_with("  使用前请先登录淘宝\r\n  上次未完成的4个链接已放回列表\r\n")) << log;
}

TEST(ReportFile, FieldsReadBackAsWritten)
{
    // Fields that need quoting (comma, quote, CRLF, lone CR), a field that begins with the mark,
    // and non-ASCII text.
    const std::vector<std::string> fields = {"", "plain", "a,b", "say \"hi\"", "two\r\nlines", "lone\rCR",
                                             "\xEF\xBB\xBF" "starts with U+FEFF", "链接"};
    std::string line;
    for (std::size_t i = 0; i < fields.size(); ++i)
        line += (i ? "," : "") + CsvField(fields[i]);
    // Behind the file's own mark, which is not part of the first field.
    const auto records = ParseCsv(QByteArray::fromStdString("\xEF\xBB\xBF" + line + "\r\n" + line + "\r\n"));
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0], fields);
    EXPECT_EQ(records[1], fields);
}

// A spreadsheet opening a report or a finds file must not run a shop's title or a link as
// a formula, and the program's own readers must still get the text exactly.
TEST(ReportFile, FieldsASpreadsheetWouldRunAreWrittenAsTextAndReadBackExactly)
{
    // The written form puts an apostrophe before a leading =, +, -, @, tab or CR, and quotes the
    // field after that when it holds a comma, quote or CR. For example "=1,2" becomes '=1,2 and
    // then "'=1,2". A leading space or a lone apostrophe needs no prefix.
    const struct {
        std::string field, written;
    } cases[] = {
        {"=HYPERLINK(\"http://x.example\",\"点我\")", "\"'=HYPERLINK(\"\"http://x.example\"\",\"\"点我\"\")\""},
        {"+86 138 0000 0000", "'+86 138 0000 0000"},
        {"-2+3", "'-2+3"},
        {"@SUM(A1:A2)", "'@SUM(A1:A2)"},
        {"\t=1", "'\t=1"},
        {"\r=1", "\"'\r=1\""},
        {"=1,2", "\"'=1,2\""},
        // Apostrophes the text already begins with: one more, so exactly they come back.
        {"'=1", "''=1"},
        {"''-1", "'''-1"},
        // Nothing a spreadsheet runs: as it is.
        {"'", "'"},
        {"'plain", "'plain"},
        {"a=b", "a=b"},
        {" =1", " =1"},
        {"", ""},
        {"https://item.example.com/item.htm?id=1", "https://item.example.com/item.htm?id=1"},
    };
    std::vector<std::string> all;
    for (const auto& c : cases) {
        EXPECT_EQ(CsvField(c.field), c.written) << c.field;
        EXPECT_EQ(ParseCsv(QByteArray::fromStdString(CsvLine({c.field, c.field}))),
                  (std::vector<std::vector<std::string>>{{c.field, c.field}}))
            << c.field;
        all.push_back(c.field);
    }
    // All the cases in one line read back together, so no field spills into its neighbour.
    EXPECT_EQ(ParseCsv(QByteArray::fromStdString(CsvLine(all))), std::vector<std::vector<std::string>>{all});

    // Through the files: a run's report read back by the retry and by the re-check, a
    // finds file by whoever opens it.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::vector<std::string> links = {"=1+2", "-9300001", "@https://item.example.com/item.htm?id=9300002",
                                            "'+https://item.example.com/item.htm?id=9300003"};
    const QDateTime start = QDateTime::currentDateTime().addSecs(-60);
    RunReport report;
    ASSERT_TRUE(report.Open(dir.path(), start));
    for (const std::string& link : links)
        report.Add({link, ResultNotAccepted, "=reason", "-页面提示", start, 1000, "@file.jpg"}, nullptr);
    for (const std::string& link : links)
        report.Add({link, ResultAccepted, "", "", start, 1000, ""}, nullptr);
    const QByteArray bytes = ReadFileBytes(report.Path());
    // The first row shows the link, the reason and the page text each written with the apostrophe.
    // The item-number field is empty for "=1+2".
    EXPECT_TRUE(bytes.contains("\r\n1,'=1+2,,未成功,'=reason,'-页面提示,")) << bytes.toStdString();
    // Only the not-accepted rows come back, each link exactly as it was given and in order.
    EXPECT_EQ(LinksToRetry(bytes), links);
    std::vector<std::string> filed;
    // The list is sorted before comparing, since its order is not checked. The result is exactly
    // the four links.
    for (const FiledComplaint& complaint : FiledComplaintsIn({bytes}, start.date()))
        filed.push_back(complaint.link);
    std::sort(filed.begin(), filed.end());
    std::vector<std::string> sorted = links;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(filed, sorted);

    FoundItem found;
    found.link = links[2];
    found.itemNumber = "9300002";
    found.title = "=cmd|' /C calc'!A0";
    const QByteArray findBytes = ReadFileBytes(SaveFinds(dir.path(), {found}, start));
    // A finds file prefixes a link that begins with "@", yet the parsed record gives the link and
    // the title back unchanged.
    EXPECT_TRUE(findBytes.contains("\r\n'@https://")) << findBytes.toStdString();
    const auto records = ParseCsv(findBytes);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1][0], found.link);
    EXPECT_EQ(records[1][6], found.title);
}

TEST(PendingLinks, EmptyAndHugeFilesAreRead)
{
    // An empty file gives no links.
    EXPECT_TRUE(PendingLinksFromBytes({}).empty());
    QByteArray huge;
    for (int i = 0; i < 100000; ++i)
        huge += "https://item.example.com/item.htm?id=" + QByteArray::number(i) + "\r\n";
    const auto links = PendingLinksFromBytes(huge);
    // A hundred thousand lines are all read, in order.
    ASSERT_EQ(links.size(), 100000u);
    EXPECT_EQ(links.back(), "https://item.example.com/item.htm?id=99999");
}

TEST_F(RunReportTest, AnUnwritableDataFolderIsSaidOnceAndTheRunGoesOn)
{
    // A file stands where the reports folder would go, so neither the report nor pending.txt can
    // be saved.
    WriteFileBytes(Reports(), "a file where the folder would be");
    std::string log;
    RunMainWindow([&] {
        ASSERT_TRUE(Prepare());
        FillInputs();
        PressStart(Link1 + "\r\n");
        log = G().LogEdit.Text();
    });
    // The save failure is logged once for the whole run, however many writes fail.
    EXPECT_EQ(CountOf(log, "  报告和未完成的链接不能保存（"), 1) << log;
    EXPECT_TRUE(log.ends_with(Succeeded + "\r\n")) << log;
    // Even with the folder unusable, no pending.txt is left behind after the run.
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("pending.txt"))));
}

} // namespace
