// The files the finder, the run and the re-check wrote, read into a new case book once;
// reading them again changes nothing, and the files stay as they are.
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>

#include "cases/BookConnection.h"
#include "cases/BookFile.h"
#include "cases/CaseBook.h"
#include "cases/CaseImport.h"
#include "cases/CaseWriter.h"
#include "support/CaseFixtures.h"
#include "support/TestSupport.h"

namespace {

// Each fixture .csv starts with these three bytes, the UTF-8 byte order mark, so the import has to
// read a header that begins with them.
const char* const Bom = "\xEF\xBB\xBF";

// One file of each kind, and of each header the program has written.
const std::map<QString, QByteArray> Fixture = {
    {QStringLiteral("finds/20261201-100000.csv"),
     QByteArray(Bom) + "链接,商品编号,相似度,结论,候选图片网址,原图,标题\r\n"
                       "https://item.example.com/item.htm?id=101,101,92,盗图,https://img.example.com/1.jpg,/p/a.jpg,标题一\r\n"
                       "https://item.example.com/item.htm?id=102,102,55,疑似,,,\"标题, 二\"\r\n"
                       "https://item.example.com/item.htm?id=103,103,12,无关,,,标题三\r\n"
                       "https://item.example.com/item.htm?id=104,104,0,无法读取,,,标题四\r\n"
                       "https://m.example.com/short,,90,盗图,,,没有编号\r\n"
                       "\"https://item.example.com/item.htm?id=105&q=a,b\",,88,盗图,,,编号在链接里\r\n"},
    // Written before 投诉图片 existed.
    {QStringLiteral("reports/20261202-090000.csv"),
     QByteArray(Bom) + "序号,链接,商品编号,结果,原因,页面提示,开始时间,用时秒,截图\r\n"
                       "1,https://item.example.com/item.htm?id=101,101,成功,,,2026-12-02 09:00:05,7,\r\n"
                       "2,https://item.example.com/item.htm?id=102,102,未成功,投诉没有被接受,提交失败,2026-12-02 09:00:12,7,20261202-090000/2.png\r\n"
                       "3,106,106,已投诉跳过,已在投诉记录中,,,,\r\n"},
    {QStringLiteral("reports/20261203-090000.csv"),
     QByteArray(Bom) + "序号,链接,商品编号,结果,原因,页面提示,开始时间,用时秒,截图,投诉图片\r\n"
                       "1,https://item.example.com/item.htm?id=102,102,成功,,,2026-12-03 09:00:05,7,,/p/evidence/102.jpg\r\n"
                       "2,https://item.example.com/item.htm?id=105&q=a,105,成功,,,2026-12-03 09:00:12,7,,\r\n"
                       "3,https://item.example.com/item.htm?id=107,107,已停止,,,,,,\r\n"},
    // Written before 说明 existed.
    {QStringLiteral("rechecks/20261210-100000.csv"),
     QByteArray(Bom) + "链接,商品编号,投诉日期,复查结论,相似度,候选图片网址\r\n"
                       "https://item.example.com/item.htm?id=101,101,2026-12-02 09:00:05,仍在盗用,90,https://img.example.com/x.jpg\r\n"
                       "https://item.example.com/item.htm?id=102,102,2026-12-03 09:00:05,已删图,,\r\n"},
    {QStringLiteral("rechecks/20261211-100000-2.csv"),
     QByteArray(Bom) + "链接,商品编号,投诉日期,复查结论,相似度,候选图片网址,说明\r\n"
                       "https://item.example.com/item.htm?id=105&q=a,105,2026-12-03 09:00:12,已下架,,,HTTP 404\r\n"
                       "https://item.example.com/item.htm?id=101,101,2026-12-02 09:00:05,无法打开,,,页面加载超时\r\n"},
    {QStringLiteral("rechecks/notes.txt"), "链接,商品编号,投诉日期,复查结论\r\nx,108,,已下架\r\n"},
    {QStringLiteral("evidence/101.jpg"), "a picture"},
    {QStringLiteral("evidence/999.jpg"), "a picture of no case"},
};

// Before each test, writes every Fixture entry into a fresh temporary directory, making the
// subdirectories each path needs.
class CaseImport : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const auto& [name, bytes] : Fixture) {
            // For "finds/20261201-100000.csv", QFileInfo(name).path() is "finds", which must exist
            // before the file can be written.
            ASSERT_TRUE(QDir(dir.path()).mkpath(QFileInfo(name).path()));
            WriteFileBytes(dir.filePath(name), bytes);
        }
    }
    // The book's path inside the temporary directory; the tests compare dumps of it after
    // CaseBook::Open(dir.path()).
    QString BookPath() const { return dir.filePath(QStringLiteral("cases.sqlite")); }

    QTemporaryDir dir;
};

TEST_F(CaseImport, EveryKindOfFileIsReadOnceAndLeftAsItWas)
{
    // Collects every line the book logs; the third block checks that reopening adds no line to it.
    std::vector<std::string> log;
    std::string first;
    {
        CaseBook book([&log](const std::string& line) { log.push_back(line); });
        // The import tells how far it has come, file by file, to its end.
        std::vector<std::pair<int, int>> progress;
        QObject::connect(&book, &CaseBook::importProgress, [&](int done, int total) { progress.emplace_back(done, total); });
        // Open only starts the import; it runs in the background, so Busy() is true straight after
        // and the test polls until it clears.
        ASSERT_TRUE(book.Open(dir.path()));
        ASSERT_TRUE(book.Busy());
        ASSERT_TRUE(WaitUntil([&] { return !book.Busy(); }));
        // "5 个文件" matches the five .csv entries in Fixture.
        ASSERT_EQ(log, std::vector<std::string>{"  案件记录：已从以前的 5 个文件导入 13 条记录"});
        // The last progress signal may arrive after Busy() clears, so the test waits for it
        // separately.
        ASSERT_TRUE(WaitUntil([&] { return !progress.empty() && progress.back().first == progress.back().second; }));
        EXPECT_GE(progress.back().second, 5);
        // Progress runs (0,total), (1,total), … (total,total), one step at a time, with no gaps or
        // repeats.
        for (std::size_t k = 0; k < progress.size(); ++k)
            EXPECT_EQ(progress[k], std::pair(int(k), progress.back().second)) << k;

        // Each case's expected status, the time of that status, and the time it was last filed.
        const struct {
            const char* item;
            CaseStatus status;
            const char* statusAt;
            const char* lastFiled;
        } expected[] = {
            {"101", CaseStatus::StillCopying, "2026-12-10 10:00:00", "2026-12-02 09:00:05"},
            {"102", CaseStatus::PicturesRemoved, "2026-12-10 10:00:00", "2026-12-03 09:00:05"},
            {"105", CaseStatus::Gone, "2026-12-11 10:00:00", "2026-12-03 09:00:12"},
            {"106", CaseStatus::ToFile, "2026-12-02 09:00:00", nullptr}, // no start time: the report's
            {"107", CaseStatus::ToFile, "2026-12-03 09:00:00", nullptr},
        };
        // Exactly five cases result (101, 102, 105, 106, 107), so the other find rows make no case
        // of their own.
        const std::vector<CaseRow> rows = book.Queries().Cases({}, std::nullopt, 100);
        ASSERT_EQ(rows.size(), std::size(expected));
        for (const auto& e : expected) {
            const std::optional<CaseRow> row = book.Queries().Case(e.item);
            ASSERT_TRUE(row) << e.item;
            EXPECT_EQ(row->status, e.status) << e.item;
            // Without a row time, the status time comes from the file name: "20261202-090000"
            // gives 2026-12-02 09:00:00 for 106. For 101, the later "无法打开" re-check leaves the
            // status from 20261210.
            EXPECT_EQ(row->statusAt, LocalTime(e.statusAt)) << e.item;
            // For 102, the filing time is 2026-12-03, from the 成功 row; the earlier 未成功 row does
            // not count. For 107, 已停止 leaves no filing.
            EXPECT_EQ(row->lastFiled, e.lastFiled ? LocalTime(e.lastFiled) : QDateTime()) << e.item;
        }
        const std::optional<CaseRow> row = book.Queries().Case("101");
        EXPECT_EQ(row->title, "标题一");
        EXPECT_EQ(row->similarity, 92);
        // Only evidence/101.jpg is linked; evidence/999.jpg matches no case.
        EXPECT_EQ(row->evidence, QStringLiteral("evidence/101.jpg"));
        EXPECT_EQ(row->firstSeen, LocalTime("2026-12-01 10:00:00"));
        // The quoted CSV field keeps its comma.
        EXPECT_EQ(book.Queries().Case("102")->title, "标题, 二");
        // The stored link is the later report's, not the find's quoted link that ends in ",b".
        EXPECT_EQ(book.Queries().Case("105")->link, "https://item.example.com/item.htm?id=105&q=a");
        const std::vector<CaseEventRecord> history = book.Queries().History("105");
        ASSERT_EQ(history.size(), 3u);
        EXPECT_EQ(history[0].file, "finds/20261201-100000.csv");
        EXPECT_EQ(history[1].file, "reports/20261203-090000.csv");
        EXPECT_EQ(history[2].result, "已下架");
        EXPECT_EQ(history[2].reason, "HTTP 404");
        // Index 1 is the failed report row; its reason comes from the 原因 column.
        EXPECT_EQ(book.Queries().History("102")[1].reason, "投诉没有被接受");
        // The reason of the 20261211 re-check comes from its 说明 column.
        EXPECT_EQ(book.Queries().History("101")[3].reason, "页面加载超时");
        // The older re-check header, without 说明, still gives its 相似度.
        EXPECT_EQ(book.Queries().History("101")[2].similarity, 90);
        // A dump of the book taken after the first import, to compare against after each later
        // step.
        first = BookDump(BookPath());
    }

    // Read again, directly: nothing added, nothing changed.
    {
        BookConnection connection(BookPath());
        CaseWriter writer(connection.Database(), dir.path());
        // Runs the import straight on the same database, with no CaseBook in between: all 13
        // records are already known and none is added.
        const ImportSummary again = ImportCaseFiles(writer, dir.path());
        EXPECT_TRUE(again.finished);
        EXPECT_EQ(again.files, 5);
        EXPECT_EQ(again.events.added, 0);
        EXPECT_EQ(again.events.known, 13);
    }
    EXPECT_EQ(BookDump(BookPath()), first);

    // Opened again, the book does not import again.
    {
        CaseBook book([&log](const std::string& line) { log.push_back(line); });
        ASSERT_TRUE(book.Open(dir.path()));
        ASSERT_TRUE(WaitUntil([&] { return !book.Busy(); }));
        // Reopening logs no second import line, so a finished import is not run again.
        EXPECT_EQ(log.size(), 1u);
    }
    EXPECT_EQ(BookDump(BookPath()), first);
    // The import never rewrites its source files; each stays byte for byte as written.
    for (const auto& [name, bytes] : Fixture)
        EXPECT_EQ(ReadFileBytes(dir.filePath(name)), bytes) << name.toStdString();
}

TEST_F(CaseImport, AnImportCutShortGoesOnAtTheNextOpening)
{
    // The book a whole import makes, elsewhere.
    QTemporaryDir whole;
    // A reference directory whose book comes from one import that runs to its end.
    for (const auto& [name, bytes] : Fixture) {
        ASSERT_TRUE(QDir(whole.path()).mkpath(QFileInfo(name).path()));
        WriteFileBytes(whole.filePath(name), bytes);
    }
    {
        CaseBook book;
        ASSERT_TRUE(book.Open(whole.path()));
        ASSERT_TRUE(WaitUntil([&] { return !book.Busy(); }));
    }
    // Here the import ends after its first lot, as when the program is ended meanwhile.
    {
        // Makes a fresh book file directly, with no background import.
        BookOpening opening = OpenBookFile(BookPath(), {});
        ASSERT_EQ(opening.state, BookOpening::State::Made);
        CaseWriter writer(opening.connection->Database(), dir.path());
        int lots = 0;
        // The callback returns false on its first call (lots becomes 1) and true on its second
        // (lots becomes 2), so the import stops after one lot with some events written.
        const ImportSummary cut = ImportCaseFiles(writer, dir.path(), [&lots] { return ++lots > 1; });
        EXPECT_FALSE(cut.finished);
        EXPECT_GT(cut.events.added, 0);
    }
    {
        CaseBook book;
        ASSERT_TRUE(book.Open(dir.path()));
        // Opening finds the import unfinished and carries on with it in the background.
        EXPECT_TRUE(book.Busy());
        ASSERT_TRUE(WaitUntil([&] { return !book.Busy(); }));
    }
    // The same rows, whatever the import's own time.
    auto withoutMeta = [](const std::string& dump) { return dump.substr(0, dump.find("[meta]")); };
    // Only the part before "[meta]" is compared, since the meta section can differ between the two
    // books; if "[meta]" is absent, find returns npos and the whole dump is compared.
    EXPECT_EQ(withoutMeta(BookDump(BookPath())), withoutMeta(BookDump(whole.filePath(QStringLiteral("cases.sqlite")))));
}

} // namespace
