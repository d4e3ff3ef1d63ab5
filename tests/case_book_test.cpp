// The case book: the status rule, events written once, what a kill leaves, bad files
// set aside, and which cases are due for filing again.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <csignal>
#include <cstdio>
#include <set>

#include "cases/BookConnection.h"
#include "cases/CaseBook.h"
#include "cases/CaseSummary.h"
#include "support/CaseFixtures.h"
#include "support/TestSupport.h"

namespace {

// Gathers each line the case book writes to its log, so a test can ask for none or read the first.
// The sink captures this object, so a Logged must be declared before, and live longer than, the
// CaseBook it is given to.
struct Logged {
    std::vector<std::string> lines;
    CaseBook::Log Sink()
    {
        return [this](const std::string& line) { lines.push_back(line); };
    }
};

// "at:status ..." of a summary's changes.
std::string Changes(const CaseSummary& summary)
{
    // Joins each change as "seconds:status", one space apart, in the summary's own order. For
    // example, changes {10, 待投诉} and {20, 已投诉} give "10:待投诉 20:已投诉", and no changes give an empty
    // string.
    std::string text;
    for (const auto& [at, status] : summary.changes)
        text += (text.empty() ? "" : " ") + std::to_string(at) + ":" + CaseStatusText(status);
    return text;
}

// Builds an event with only kind, time and result set; similarity, shop, title and link keep their
// defaults.
CaseEventRecord Event(EventKind kind, qint64 at, const char* result)
{
    CaseEventRecord e;
    e.kind = kind;
    e.at = at;
    e.result = result;
    return e;
}

TEST(CaseStatusRule, EventsInTimeOrderGiveTheStatus)
{
    using K = EventKind;
    // Each case gives the events in whatever order the test writes them, an optional time of
    // authorisation and the expected change string. For example, "filed again" lists 30, 20, 40
    // and still expects 20, 30, 40, so SummariseCase must sort by time itself.
    const struct {
        const char* name;
        std::vector<CaseEventRecord> events;
        std::optional<qint64> authorised;
        const char* changes;
    } cases[] = {
        {"found only", {Event(K::Found, 10, "疑似"), Event(K::Found, 20, "盗图")}, {}, "10:待投诉"},
        {"filings that were not accepted change nothing",
         {Event(K::Found, 10, "盗图"), Event(K::Filing, 20, "未成功"), Event(K::Filing, 30, "已停止"),
          Event(K::Filing, 40, "已投诉跳过")},
         {}, "10:待投诉"},
        {"accepted, then re-checked",
         {Event(K::Found, 10, "盗图"), Event(K::Filing, 20, "成功"), Event(K::Recheck, 30, "无法打开"),
          Event(K::Recheck, 40, "仍在盗用"), Event(K::Recheck, 50, "未复查"), Event(K::Recheck, 60, "已删图")},
         {}, "10:待投诉 20:已投诉 40:仍在盗用 60:已删图"},
        {"found again after it came down copies again",
         {Event(K::Found, 10, "盗图"), Event(K::Filing, 20, "成功"), Event(K::Recheck, 30, "已下架"),
          Event(K::Found, 40, "疑似")},
         {}, "10:待投诉 20:已投诉 30:已下架 40:仍在盗用"},
        {"found after the filing is still copying", {Event(K::Filing, 20, "成功"), Event(K::Found, 30, "盗图")}, {},
         "20:已投诉 30:仍在盗用"},
        {"filed again", {Event(K::Recheck, 30, "仍在盗用"), Event(K::Filing, 20, "成功"), Event(K::Filing, 40, "成功")},
         {}, "20:已投诉 30:仍在盗用 40:已投诉"},
        // At one second a find comes before a filing, which comes before a re-check.
        {"one second, told in any order", {Event(K::Recheck, 10, "已删图"), Event(K::Filing, 10, "成功"), Event(K::Found, 10, "盗图")},
         {}, "10:已删图"},
        {"first event changing nothing", {Event(K::Filing, 10, "未成功"), Event(K::Recheck, 20, "无法打开")}, {}, "10:待投诉"},
        {"a verdict that is no copy changes nothing", {Event(K::Found, 10, "无关"), Event(K::Filing, 20, "成功")}, {},
         "10:待投诉 20:已投诉"},
        {"authorised before it was found", {Event(K::Found, 10, "盗图"), Event(K::Filing, 20, "成功")}, 5, "10:授权"},
        {"authorised between events", {Event(K::Found, 10, "盗图"), Event(K::Filing, 20, "成功")}, 15,
         "10:待投诉 15:授权"},
        {"a copy gone stays gone", {Event(K::Found, 10, "盗图"), Event(K::Filing, 20, "成功"), Event(K::Recheck, 30, "已下架")},
         25, "10:待投诉 20:已投诉 25:授权 30:已下架"},
        {"authorised after it came down", {Event(K::Found, 10, "盗图"), Event(K::Recheck, 30, "已删图"), Event(K::Found, 50, "盗图")},
         40, "10:待投诉 30:已删图 50:授权"},
    };
    for (const auto& c : cases) {
        // Besides the list of changes, the case's status must equal the status of its last change.
        // Every case expects at least one change, so back() always has an entry.
        const CaseSummary summary = SummariseCase(c.events, c.authorised);
        EXPECT_EQ(Changes(summary), c.changes) << c.name;
        EXPECT_EQ(summary.status, summary.changes.back().second) << c.name;
    }
}

TEST(CaseStatusRule, TheCaseKeepsItsBestFindAndNewestLink)
{
    // Three finds with different verdicts and similarities, then a filing that carries the newest
    // link.
    std::vector<CaseEventRecord> events = {Event(EventKind::Found, 10, "疑似"), Event(EventKind::Found, 20, "盗图"),
                                           Event(EventKind::Found, 30, "疑似"), Event(EventKind::Filing, 40, "成功")};
    // The highest similarities sit on the 疑似 finds (95 and 99), so the kept 40 shows that the
    // verdict picks the find, not the similarity.
    events[0].similarity = 95;
    events[1].similarity = 40;
    events[1].shop = {"", "https://shop7.example.com", "七号店"};
    events[2].similarity = 99;
    // The newest find gives only a shop id, so the expected link and name must come from the older
    // find at 20, field by field.
    events[2].shop = {"7", "", ""};
    events[2].title = "新标题";
    events[3].link = "https://item.example.com/item.htm?id=1&from=run";
    const CaseSummary summary = SummariseCase(events, std::nullopt);
    EXPECT_EQ(summary.verdict, "盗图");
    EXPECT_EQ(summary.similarity, 40);
    EXPECT_EQ(summary.title, "新标题");
    EXPECT_EQ(summary.link, "https://item.example.com/item.htm?id=1&from=run");
    EXPECT_EQ(summary.shop.id, "7");
    EXPECT_EQ(summary.shop.link, "https://shop7.example.com");
    EXPECT_EQ(summary.shop.name, "七号店");
    // lastSeen is 30, not 40: only finds count as seen, and the filing at 40 sets lastFiled
    // instead.
    EXPECT_EQ(summary.firstSeen, 10);
    EXPECT_EQ(summary.lastSeen, 30);
    EXPECT_EQ(summary.lastFiled, 40);
}

// Each test gets its own temporary data directory, which QTemporaryDir removes when the fixture
// ends; the book lives there as cases.sqlite.
class CaseBookFile : public ::testing::Test {
protected:
    QString BookPath() const { return dir.filePath(QStringLiteral("cases.sqlite")); }
    QStringList SetAside() const
    {
        // Sorting by name puts a set-aside file before its "-wal" and "-shm" companions, because
        // each companion's name extends the file's name. That is why aside[0] is the book's own
        // bytes.
        return QDir(dir.path()).entryList({QStringLiteral("cases.sqlite.bad-*")}, QDir::Files, QDir::Name);
    }
    // Opens the book and waits for its import.
    bool Open(CaseBook& book) const { return book.Open(dir.path()) && WaitUntil([&] { return !book.Busy(); }); }

    QTemporaryDir dir;
};

TEST_F(CaseBookFile, EachEventIsWrittenOnce)
{
    Logged log;
    CaseBook book(log.Sink());
    ASSERT_TRUE(Open(book));
    int changes = 0;
    // Counts the changed signal, expected once per event that is actually added and not for
    // repeats.
    QObject::connect(&book, &CaseBook::changed, [&] { ++changes; });
    const QDateTime t = LocalTime("2026-12-01 10:00:00");
    // The shop is given as id, link, name. The id "123" becomes the key "id:123" below, and the
    // name is kept as written.
    FoundEvent find = FindOf("０07", t, "盗图", 88, {"123", "", "某店"});
    find.sourceFile = dir.filePath(QStringLiteral("finds/20261201-100000.csv"));
    // The same find written twice is added the first time and only reported as known the second.
    EXPECT_EQ(book.Found(find).added, 1);
    EXPECT_EQ(book.Found(find).known, 1);
    find.itemNumber = "7"; // the same item however written
    EXPECT_EQ(book.Found(find).known, 1);
    EXPECT_EQ(book.Filed(FilingOf("7", t.addSecs(60))).added, 1);
    EXPECT_EQ(book.Filed(FilingOf("7", t.addSecs(60))).known, 1);
    EXPECT_EQ(book.Rechecked(RecheckOf("7", t.addDays(8), "仍在盗用")).added, 1);
    EXPECT_EQ(book.Rechecked(RecheckOf("7", t.addDays(8), "仍在盗用")).known, 1);
    EXPECT_EQ(changes, 3);

    // No case's: no item number, a verdict that is no copy.
    FoundEvent noNumber = FindOf("", t);
    noNumber.link = "https://m.example.com/short";
    EXPECT_EQ(book.Found(noNumber).skipped, 1);
    EXPECT_EQ(book.Found(FindOf("8", t, "无关")).skipped, 1);
    // Evidence for item 9 is skipped because no case 9 exists; for 7 it is added once and known
    // afterwards.
    EXPECT_EQ(book.EvidenceSaved("9", dir.filePath(QStringLiteral("evidence/9.jpg"))).skipped, 1);
    EXPECT_EQ(book.EvidenceSaved("7", dir.filePath(QStringLiteral("evidence/7.jpg"))).added, 1);
    EXPECT_EQ(book.EvidenceSaved("7", dir.filePath(QStringLiteral("evidence/7.jpg"))).known, 1);

    const std::optional<CaseRow> row = book.Queries().Case("7");
    ASSERT_TRUE(row);
    // The re-check 仍在盗用 eight days on sets both the status and its time, while the filing time
    // stays in lastFiled.
    EXPECT_EQ(row->status, CaseStatus::StillCopying);
    EXPECT_EQ(row->statusAt, t.addDays(8));
    EXPECT_EQ(row->lastFiled, t.addSecs(60));
    EXPECT_EQ(row->shopKey, "id:123");
    EXPECT_EQ(row->shopName, "某店");
    EXPECT_EQ(row->evidence, QStringLiteral("evidence/7.jpg")); // inside the data directory: named relative to it
    // Three events are in the history: the find, filing and re-check, each once. Repeats add none,
    // and evidence is not an event. The file is stored relative to the data directory, like the
    // evidence.
    const std::vector<CaseEventRecord> history = book.Queries().History("7");
    ASSERT_EQ(history.size(), 3u);
    EXPECT_EQ(history[0].file, "finds/20261201-100000.csv");
    EXPECT_EQ(history[2].result, "仍在盗用");
    EXPECT_FALSE(book.Queries().Case("8"));
    // Skips and repeats are normal outcomes and write nothing to the log.
    EXPECT_TRUE(log.lines.empty());
}

// The child of the kill test: writes events until it is killed, saying which after each commit.
TEST(CaseBookKill, DISABLED_ChildWritesUntilKilled)
{
    // Run only as a child process by the kill test, which passes the directory and the first index
    // in these variables.
    const QString dir = qEnvironmentVariable("CASE_BOOK_CHILD_DIR");
    const int first = qEnvironmentVariableIntValue("CASE_BOOK_CHILD_FIRST");
    ASSERT_FALSE(dir.isEmpty());
    CaseBook book;
    ASSERT_TRUE(book.Open(dir));
    const QDateTime t = LocalTime("2026-12-01 10:00:00");
    // Index i fixes both the event and its time: item 1000 + i/3, kind by i % 3, at t + i seconds.
    // For example, i = 7 is a filing for item 1002 at t + 7 s, so the parent can map each stored
    // time back to its index.
    for (int i = first;; ++i) {
        const std::string item = std::to_string(1000 + i / 3);
        const QDateTime when = t.addSecs(i);
        const WriteCounts written = i % 3 == 0   ? book.Found(FindOf(item, when))
                                    : i % 3 == 1 ? book.Filed(FilingOf(item, when))
                                                 : book.Rechecked(RecheckOf(item, when, "仍在盗用"));
        // A write that adds nothing ends the child without printing. The parent then finds it no
        // longer running and fails.
        if (written.added != 1)
            return;
        // Printed only after the write returned, and flushed at once; a SIGKILL would drop
        // anything still buffered in stdout.
        std::printf("committed %d\n", i);
        std::fflush(stdout);
    }
}

TEST_F(CaseBookFile, AKilledWriterLosesNoCommittedEvent)
{
    // A fresh seed each run, traced with any failure so that round's kill points can be repeated.
    const quint32 seed = QRandomGenerator::global()->generate();
    QRandomGenerator random(seed);
    SCOPED_TRACE("seed " + std::to_string(seed));
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("tmp")));
    std::set<int> committed;
    int next = 0;
    for (int round = 0; round < 3; ++round) {
        // bounded(1, 400) gives 1 to 399 commits before the kill, so every round has at least one
        // committed index and committed.rbegin() is never read on an empty set.
        const int killAfter = static_cast<int>(random.bounded(1, 400));
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("CASE_BOOK_CHILD_DIR"), dir.path());
        environment.insert(QStringLiteral("CASE_BOOK_CHILD_FIRST"), QString::number(next));
        // The child's own scratch folders are left by the kill: inside ours, they go with it.
        environment.insert(QStringLiteral("TMPDIR"), dir.filePath(QStringLiteral("tmp")));
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // Starts this same test program again, running only the disabled child test.
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=CaseBookKill.DISABLED_ChildWritesUntilKilled"),
                     QStringLiteral("--gtest_also_run_disabled_tests")});
        int seen = 0;
        QByteArray output;
        auto read = [&] {
            output += child.readAllStandardOutput();
            seen = static_cast<int>(output.count("committed "));
        };
        // Polls the child's output until it has reported killAfter commits, or until it has
        // stopped by itself.
        ASSERT_TRUE(WaitUntil([&] {
            read();
            return seen >= killAfter || child.state() == QProcess::NotRunning;
        }));
        ASSERT_EQ(child.state(), QProcess::Running) << output.toStdString();
        ::kill(static_cast<pid_t>(child.processId()), SIGKILL);
        ASSERT_TRUE(child.waitForFinished(30000));
        read();
        for (const QByteArray& line : output.split('\n'))
            if (line.startsWith("committed "))
                committed.insert(line.mid(10).toInt());
        // For example, if the last printed index is 57, the next child starts at 59.
        next = *committed.rbegin() + 2; // past the one the kill may have cut short

        Logged log;
        CaseBook book(log.Sink());
        ASSERT_TRUE(Open(book));
        // A kill alone must not make the reopened book look corrupt: nothing set aside and nothing
        // logged.
        EXPECT_TRUE(SetAside().isEmpty()) << "round " << round;
        EXPECT_TRUE(log.lines.empty()) << log.lines.front();
        std::set<int> held;
        {
            BookConnection reading(BookPath(), true);
            QSqlQuery events(reading.Database());
            ASSERT_TRUE(events.exec(QStringLiteral("SELECT at FROM events")));
            // Stored times are seconds since the epoch. Subtracting the child's base time gives
            // back each event's index i.
            const qint64 t0 = LocalTime("2026-12-01 10:00:00").toSecsSinceEpoch();
            while (events.next())
                held.insert(static_cast<int>(events.value(0).toLongLong() - t0));
        }
        // Every printed index must be stored. Indexes written but not yet printed at the kill may
        // be stored too, and are not checked.
        for (int i : committed)
            ASSERT_TRUE(held.count(i)) << "event " << i << " was committed, round " << round;
        EXPECT_EQ(BookIntegrity(BookPath()), "ok");
    }
}

TEST_F(CaseBookFile, ACorruptOrForeignFileIsSetAsideAndTheImportRunsAgain)
{
    // A book with some cases, from which the bad files are made.
    QByteArray sound;
    {
        CaseBook book;
        ASSERT_TRUE(Open(book));
        EventBatch batch;
        // 3000 finds make the file larger than 64 KiB, so the overwrite below lands inside the
        // data.
        for (int i = 1; i <= 3000; ++i)
            batch.found.push_back(FindOf(std::to_string(i), LocalTime("2026-12-01 10:00:00").addSecs(i)));
        ASSERT_EQ(book.Write(batch).added, 3000);
    }
    sound = ReadFileBytes(BookPath());
    ASSERT_GT(sound.size(), 64 * 1024);
    ASSERT_FALSE(QFile::exists(BookPath() + QStringLiteral("-wal"))); // checkpointed when closed

    QByteArray pagesOverwritten = sound;
    // Replaces bytes 32768 to 49151 with 0xA5 and keeps the file's length.
    pagesOverwritten.replace(8 * 4096, 4 * 4096, QByteArray(4 * 4096, '\xA5'));
    QByteArray foreign;
    {
        // A fresh SQLite file with an unrelated table. Only its bytes are kept, and the file
        // itself is deleted.
        const QString path = dir.filePath(QStringLiteral("other.sqlite"));
        {
            BookConnection other(path);
            QSqlQuery(other.Database()).exec(QStringLiteral("CREATE TABLE notes(text)"));
        }
        foreign = ReadFileBytes(path);
        QFile::remove(path);
    }
    const struct {
        const char* name;
        QByteArray bytes;
        const char* line;
        bool headerBad; // told at once, before SQLite would take the -wal in
    } files[] = {
        {"not a database", QByteArray("PK\x03\x04 a zip file, say ") + QByteArray(5000, 'x'), "  案件记录文件损坏，已另存为：", true},
        // Found by the check of the pages, after the book opened.
        {"pages overwritten", pagesOverwritten, "  案件记录文件损坏，已另存为：", false},
        {"header cut off", sound.left(50), "  案件记录文件损坏，已另存为：", true},
        {"another program's SQLite file", foreign, "  案件记录文件不是本程序的，已另存为：", true},
    };
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("finds")));
    // A finds file that the import turns into case 42. It is how each test row shows that the
    // import ran again on the new book.
    WriteFileBytes(dir.filePath(QStringLiteral("finds/20261202-080000.csv")),
                   "\xEF\xBB\xBF链接,商品编号,相似度,结论,候选图片网址,原图,标题\r\nhttps://item.example.com/item.htm?id=42,42,91,盗图,,,标题\r\n");
    for (const auto& f : files) {
        // Clears the previous row's set-aside files, so SetAside() shows only what this row
        // causes.
        for (const QString& old : SetAside())
            QFile::remove(dir.filePath(old));
        QFile::remove(BookPath());
        WriteFileBytes(BookPath(), f.bytes);
        // A stray -wal beside the bad file; it must go aside with that file and never reach the
        // new book.
        WriteFileBytes(BookPath() + QStringLiteral("-wal"), "a log that belongs to the bad file");
        Logged log;
        CaseBook book(log.Sink());
        ASSERT_TRUE(Open(book)) << f.name;
        // The file and its -wal as a set (the -shm, if any, beside them).
        const QStringList aside = SetAside();
        ASSERT_FALSE(aside.isEmpty()) << f.name;
        EXPECT_EQ(ReadFileBytes(dir.filePath(aside[0])), f.bytes) << f.name;
        if (f.headerBad) {
            EXPECT_EQ(ReadFileBytes(dir.filePath(aside[0] + QStringLiteral("-wal"))), "a log that belongs to the bad file")
                << f.name;
        }
        ASSERT_FALSE(log.lines.empty()) << f.name;
        // The log line names the full path of the set-aside file and ends with "，已新建".
        EXPECT_EQ(log.lines[0], f.line + dir.filePath(aside[0]).toStdString() + "，已新建") << f.name;
        EXPECT_TRUE(book.Queries().Case("42")) << f.name << ": the import ran again";
        // Case 1 was only in the old file, so the new book starts empty apart from what the import
        // brings.
        EXPECT_FALSE(book.Queries().Case("1")) << f.name;
    }
}

TEST_F(CaseBookFile, ABookHeldByAnotherProgramIsLeftAsItIsAndWhatCameMeanwhileLandsLater)
{
    const QDateTime t = LocalTime("2026-12-01 10:00:00");
    {
        CaseBook book;
        ASSERT_TRUE(Open(book));
        ASSERT_EQ(book.Found(FindOf("1", t)).added, 1);
    }
    // Another program (a seller's SQLite browser) holds the book for itself, as it was
    // being opened: not even a read gets through.
    auto holder = std::make_unique<BookConnection>(BookPath());
    QSqlQuery hold(holder->Database());
    // Exclusive locking mode plus an exclusive transaction with a write keeps the lock held, so
    // the book cannot even read.
    ASSERT_TRUE(hold.exec(QStringLiteral("PRAGMA locking_mode = EXCLUSIVE")));
    ASSERT_TRUE(hold.exec(QStringLiteral("BEGIN EXCLUSIVE")));
    ASSERT_TRUE(hold.exec(QStringLiteral("INSERT INTO meta(key, value) VALUES('held', 'yes')")));
    Logged log;
    CaseBook book(log.Sink());
    // Open still returns true: the book reports itself unreachable and keeps events waiting rather
    // than failing them.
    ASSERT_TRUE(book.Open(dir.path()));
    EXPECT_FALSE(book.IsOpen());
    EXPECT_TRUE(book.Unreachable().startsWith(QStringLiteral("文件正被别的程序使用"))) << book.Unreachable().toStdString();
    const WriteCounts waiting = book.Found(FindOf("2", t.addSecs(1)));
    EXPECT_EQ(waiting.waiting, 1);
    EXPECT_EQ(waiting.failed, 0);
    EXPECT_EQ(book.EvidenceSaved("2", dir.filePath(QStringLiteral("evidence/2.jpg"))).waiting, 1);

    // Let go: the book opens by itself, with what it held and what waited.
    hold.exec(QStringLiteral("ROLLBACK"));
    hold.finish();
    holder.reset();
    // Once the lock is released, the book opens without another call and writes the waiting find
    // and its evidence.
    ASSERT_TRUE(WaitUntil([&] { return book.IsOpen() && book.Waiting() == 0 && !book.Busy(); }));
    EXPECT_TRUE(book.Unreachable().isEmpty());
    EXPECT_TRUE(SetAside().isEmpty());
    ASSERT_TRUE(book.Queries().Case("1"));
    ASSERT_TRUE(book.Queries().Case("2"));
    EXPECT_EQ(book.Queries().Case("2")->evidence, QStringLiteral("evidence/2.jpg"));

    // Held again while the book is open, as an edit in a SQLite browser holds it: events
    // wait, in the order they came, until it is let go.
    int said = 0;
    QObject::connect(&book, &CaseBook::reachabilityChanged, [&] { ++said; });
    BookConnection browser(BookPath());
    QSqlQuery edit(browser.Database());
    // BEGIN IMMEDIATE with a write holds the write lock but still lets the book read, so queries
    // answer while writes wait.
    ASSERT_TRUE(edit.exec(QStringLiteral("BEGIN IMMEDIATE")));
    ASSERT_TRUE(edit.exec(QStringLiteral("INSERT INTO meta(key, value) VALUES('edited', 'yes')")));
    EXPECT_EQ(book.Found(FindOf("3", t.addSecs(2))).waiting, 1);
    EXPECT_EQ(book.Filed(FilingOf("3", t.addSecs(3))).waiting, 1);
    EXPECT_EQ(book.Rechecked(RecheckOf("3", t.addSecs(4), "已下架")).waiting, 1);
    EXPECT_FALSE(book.Unreachable().isEmpty());
    // Reachability is reported once when writes start waiting, and once more (2) when they get
    // through.
    EXPECT_EQ(said, 1);
    EXPECT_FALSE(book.Queries().Case("3"));
    ASSERT_TRUE(edit.exec(QStringLiteral("COMMIT")));
    ASSERT_TRUE(WaitUntil([&] { return book.Waiting() == 0; }));
    EXPECT_EQ(said, 2);
    EXPECT_TRUE(book.Unreachable().isEmpty());
    ASSERT_TRUE(book.Queries().Case("3"));
    // The three waiting events are applied by time; the last, a re-check 已下架, leaves the case
    // Gone.
    EXPECT_EQ(book.Queries().Case("3")->status, CaseStatus::Gone);
    EXPECT_EQ(book.Queries().History("3").size(), 3u);
    EXPECT_TRUE(SetAside().isEmpty());
    EXPECT_EQ(BookIntegrity(BookPath()), "ok");
}

TEST_F(CaseBookFile, ABookOfANewerProgramIsLeftAlone)
{
    {
        BookConnection newer(BookPath());
        QSqlQuery query(newer.Database());
        // This marks the file as one the book recognises, but with a user_version higher than the
        // book supports.
        query.exec(QStringLiteral("PRAGMA application_id = 1297105730"));
        query.exec(QStringLiteral("CREATE TABLE later(x)"));
        query.exec(QStringLiteral("PRAGMA user_version = 99"));
    }
    const QByteArray before = ReadFileBytes(BookPath());
    Logged log;
    CaseBook book(log.Sink());
    // Unlike a held book, this one is refused outright: writes fail instead of waiting, queries
    // are empty, the file's bytes stay the same and nothing is set aside.
    EXPECT_FALSE(book.Open(dir.path()));
    EXPECT_EQ(book.Found(FindOf("1", LocalTime("2026-12-01 10:00:00"))).failed, 1);
    EXPECT_TRUE(book.Queries().Cases({}, std::nullopt, 10).empty());
    EXPECT_TRUE(SetAside().isEmpty());
    EXPECT_EQ(ReadFileBytes(BookPath()), before);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_TRUE(log.lines[0].starts_with("  案件记录不能使用（由更新版本的程序写的")) << log.lines[0];
}

TEST_F(CaseBookFile, RefilingOffersTheCasesStillCopyingTheirDaysAfterTheLastFiling)
{
    CaseBook book;
    ASSERT_TRUE(Open(book));
    const QDateTime now = LocalTime("2026-12-20 12:00:00");
    const int days = 7;
    // A case is due when it is still copying and its last accepted filing is at or before this
    // boundary.
    const QDateTime boundary = now.addDays(-days);
    EventBatch batch;
    auto stillCopying = [&](const std::string& item, const QDateTime& filed) {
        // Found a day before the filing and re-checked 仍在盗用 an hour before now, so each case ends
        // 仍在盗用.
        batch.found.push_back(FindOf(item, filed.addDays(-1)));
        batch.filings.push_back(FilingOf(item, filed));
        batch.rechecks.push_back(RecheckOf(item, now.addSecs(-3600), "仍在盗用"));
    };
    stillCopying("1", boundary);              // exactly the days ago: due
    stillCopying("2", boundary.addSecs(1));    // a second short: not yet
    stillCopying("3", boundary.addDays(-30));  // long ago: due
    stillCopying("4", boundary.addDays(-2));   // filed again since: not yet
    batch.filings.push_back(FilingOf("4", now.addDays(-1)));
    stillCopying("5", boundary.addDays(-3));   // the last filing counts, not a failed one after it
    batch.filings.push_back(FilingOf("5", now.addDays(-1), "未成功"));
    // Case 6 ends 已投诉, case 7 ends 已下架 and case 8 ends 待投诉, so none of the three is offered even
    // though their filings, if any, are old.
    batch.found.push_back(FindOf("6", boundary.addDays(-11)));  // filed, never re-checked: 已投诉
    batch.filings.push_back(FilingOf("6", boundary.addDays(-10)));
    stillCopying("7", boundary.addDays(-5));   // then came down
    batch.rechecks.push_back(RecheckOf("7", now.addSecs(-60), "已下架"));
    batch.found.push_back(FindOf("8", boundary.addDays(-20))); // never filed
    ASSERT_EQ(book.Write(batch).failed, 0);

    std::vector<std::string> due;
    for (const DueCase& c : book.Queries().DueForRefiling(days, now))
        due.push_back(c.item);
    // Filed at boundary−30 d, boundary−3 d and the boundary itself. Case 4's newer filing and case
    // 2's one missing second keep both out.
    EXPECT_EQ(due, (std::vector<std::string>{"3", "5", "1"})); // oldest filing first
    // One second later, case 2's filing is exactly seven days old too, so four cases are due.
    EXPECT_EQ(book.Queries().DueForRefiling(days, now.addSecs(1)).size(), 4u);
}

} // namespace
