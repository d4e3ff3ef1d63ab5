// Full disks as the seller meets them: a file-size limit (any user, the failure at the
// first write or a later one), /dev/full, and under root a small tmpfs filled to the
// brim. Every writer keeps the old file byte for byte and says why; a kill in the
// middle of a write leaves the old or the new file; files that grow keep whole lines.
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <csignal>
#include <functional>
#include <optional>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/CsvFile.h"
#include "base/DailyLogFile.h"
#include "base/FileReplacer.h"
#include "base/LineAppender.h"
#include "base/ProfileFile.h"
#include "base/TextCodec.h"
#include "images/EvidenceFile.h"
#include "run/PendingLinks.h"
#include "run/RunReport.h"
#include "support/FullDisk.h"
#include "support/PlantedCopies.h"
#include "support/TestSupport.h"

namespace {

// Exact reason every writer must give when the per-process file-size limit stops a write; the
// tests compare strings, so it has to match the writers' text to the character.
const QString TooBig = QStringLiteral("文件超过了允许的大小");

// Lists every entry, hidden ones included, sorted by name and without . and .., so comparing two
// listings also catches a leftover hidden temporary; a folder that does not exist yields an empty
// list, which the report test relies on.
QStringList Entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// One writer that replaces a whole file: where its file is, and the write itself.
struct Replacing {
    // Label printed with each failed expectation, so the failing writer can be told apart.
    const char* name;
    // Where the writer's file lands under the given base folder, so a test can seed old bytes
    // there and read them back.
    std::function<QString(const QString& dir)> path;
    std::function<QString(const QString& dir)> write; // the reason it failed, empty when it did not
};

// Builds a fresh list on each call, always in the same order; the tmpfs test relies on that order
// to pair each writer with the path it seeded. Each write puts out well over 64 bytes, so the
// 64-byte limit lets part of the output through and then stops it.
std::vector<Replacing> Writers()
{
    // Four thousand bytes make the profile value alone far larger than the 64-byte limit.
    const std::string longValue(4000, 'v');
    return {
        {"cfg.ini", [](const QString& d) { return d + QStringLiteral("/cfg.ini"); },
         [longValue](const QString& d) {
             std::string problem;
             // The reason comes back through a std::string out-parameter and is turned into
             // QString, so every entry returns the same type.
             WriteProfileStrings(FromQt(d + QStringLiteral("/cfg.ini")), "peiz", {{"liuy", "留言" + longValue}}, &problem);
             return ToQt(problem);
         }},
        {"pending.txt", [](const QString& d) { return d + QStringLiteral("/pending.txt"); },
         [](const QString& d) {
             std::vector<std::string> links;
             // Two hundred links of about forty bytes each give several kilobytes to write.
             for (int i = 0; i < 200; ++i)
                 links.push_back("https://item.example.com/item.htm?id=" + std::to_string(700000 + i));
             QString problem;
             WritePendingLinks(d, links, &problem);
             return problem;
         }},
        {"finds, re-checks and exports (CSV)", [](const QString& d) { return d + QStringLiteral("/finds.csv"); },
         [](const QString& d) {
             // Three hundred identical rows under a three-column header.
             std::vector<std::vector<std::string>> rows(300, {"https://item.example.com/item.htm?id=1", "盗图", "97"});
             QString problem;
             SaveCsv(d + QStringLiteral("/finds.csv"), "链接,结论,相似度", rows, &problem);
             return problem;
         }},
        {"evidence picture", [](const QString& d) { return d + QStringLiteral("/evidence/123.jpg"); },
         [](const QString& d) {
             // A 400×400 picture, encoded as JPEG, is the new content.
             return WriteEvidenceFile(d + QStringLiteral("/evidence/123.jpg"),
                                      planted::Encoded(planted::Scene(7, QSize(400, 400)), "JPEG"));
         }},
        {"evidence .original", [](const QString& d) { return d + QStringLiteral("/evidence/123.original"); },
         [](const QString& d) {
             // This writer takes the base folder and the id and builds the evidence/123.original
             // path itself; what it writes is a path of over 500 characters, again past 64 bytes.
             return WriteEvidenceOriginal(d, "123", QStringLiteral("/原图/") + QString(500, QLatin1Char('o')) + ".jpg");
         }},
    };
}

// For each limit and each writer: seed the old bytes, write under the limit, check the reason, the
// unchanged bytes and the unchanged folder, and finally check that an unlimited retry succeeds.
TEST(FullDisk, EveryReplacedFileStaysAsItWasAndTheReasonIsGiven)
{
    // CRLF line ends and raw non-ASCII bytes: a rewrite that changed the encoding or the line ends
    // would not compare equal.
    const QByteArray old = "[peiz]\r\nliuy=" + QByteArray("\xB5\xC1\xCD\xBC") + "\r\nmy_line=https://item.example.com/mine\r\n";
    // 0: the very first write fails; 64: one goes through and a later one fails.
    for (const rlim_t limit : {rlim_t(0), rlim_t(64)}) {
        for (const Replacing& writer : Writers()) {
            QTemporaryDir dir;
            ASSERT_TRUE(dir.isValid());
            const QString path = writer.path(dir.path());
            // The evidence writers' files sit in a subfolder that must exist before the old file
            // can be seeded.
            QDir().mkpath(QFileInfo(path).path());
            WriteFileBytes(path, old);
            // Snapshot of the folder before the write, to show afterwards that nothing was left
            // beside the file.
            const QStringList before = Entries(QFileInfo(path).path());
            QString problem;
            {
                // The limit object lives only inside this block, so the reads and the retry below
                // run with room again.
                const FileSizeLimit full(limit);
                problem = writer.write(dir.path());
            }
            const std::string name = std::string(writer.name) + " at limit " + std::to_string(limit);
            EXPECT_EQ(problem, TooBig) << name;
            EXPECT_EQ(ReadFileBytes(path), old) << name;
            // An unchanged listing means the failed write removed whatever it had created next to
            // the file.
            EXPECT_EQ(Entries(QFileInfo(path).path()), before) << name << ": the temporary is gone";
            // With room again the same writer replaces the file.
            EXPECT_EQ(writer.write(dir.path()), QString()) << name;
            // Proves the retry really wrote: each writer's output differs from the seeded bytes.
            EXPECT_NE(ReadFileBytes(path), old) << name;
        }
    }
}

// Each kind of unusable target gets its own reason, and a symlinked target is written through
// rather than replaced.
TEST(FullDisk, AFileThatCannotBeReplacedSaysWhy)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A regular file named "file", so "file/out.csv" has a path part that is not a folder.
    WriteFileBytes(dir.filePath(QStringLiteral("file")), "x");
    const struct {
        QString path;
        QString reason;
    } cases[] = {
        {dir.filePath(QStringLiteral("missing/out.csv")), QStringLiteral("文件夹不存在")},
        {dir.filePath(QStringLiteral("file/out.csv")), QStringLiteral("路径中有一段不是文件夹")},
        {QStringLiteral("/dev/full"), QStringLiteral("是设备，不是普通文件")},
        {dir.path(), QStringLiteral("是文件夹，不是普通文件")},
    };
    for (const auto& c : cases) {
        QString problem;
        // Replace returns false and fills in the reason, which is checked for each case on its
        // own.
        EXPECT_FALSE(FileReplacer::Replace(c.path, "new", &problem)) << c.path.toStdString();
        EXPECT_EQ(problem, c.reason) << c.path.toStdString();
    }
    // A link keeps pointing where it did; what it leads to is replaced.
    const QString target = dir.filePath(QStringLiteral("target.ini"));
    WriteFileBytes(target, "old");
    ASSERT_TRUE(QFile::link(target, dir.filePath(QStringLiteral("cfg.ini"))));
    // Called without a reason pointer, so that argument may be left out.
    ASSERT_TRUE(FileReplacer::Replace(dir.filePath(QStringLiteral("cfg.ini")), "new"));
    // The path is still a symlink afterwards and the target holds the new bytes: Replace resolves
    // the link and replaces the file it points to.
    EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("cfg.ini"))).isSymLink());
    EXPECT_EQ(ReadFileBytes(target), "new");
}

// An accepted row for the link, stamped now; the other fields are fixed and not under test.
ReportRow Row(const std::string& link)
{
    return {link, ResultAccepted, "", "", QDateTime::currentDateTime(), 1000, ""};
}

// A report is opened, a row is added, and then a row that cannot fit is refused; throughout, the
// file must hold only whole rows.
TEST(FullDisk, AReportRowIsWrittenWholeOrNotAtAll)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    {
        // Full at its first write: no report without its header is left.
        RunReport report;
        // Limit 0: not even the header can be written, so Open must fail.
        const FileSizeLimit full(0);
        EXPECT_FALSE(report.Open(dir.path(), QDateTime::currentDateTime()));
        EXPECT_EQ(report.Problem(), TooBig);
    }
    // The reports folder is empty or absent, so a failed Open leaves no header-only or empty file
    // behind.
    EXPECT_TRUE(Entries(dir.filePath(QStringLiteral("reports"))).isEmpty());

    RunReport report;
    ASSERT_TRUE(report.Open(dir.path(), QDateTime::currentDateTime()));
    ASSERT_TRUE(report.Add(Row("https://item.example.com/item.htm?id=1"), nullptr));
    // Header plus the first row: the state that a refused row must leave intact.
    const QByteArray afterFirst = ReadFileBytes(report.Path());
    {
        // Only 20 bytes of room past the current size, while a row with a link and a timestamp is
        // longer, so the write stops partway. Example: a file of N bytes may grow to N+20 at most,
        // yet the check below still demands exactly the N bytes it had.
        const FileSizeLimit full(static_cast<rlim_t>(afterFirst.size() + 20));
        EXPECT_FALSE(report.Add(Row("https://item.example.com/item.htm?id=2"), nullptr));
        EXPECT_EQ(report.Problem(), TooBig);
    }
    EXPECT_EQ(ReadFileBytes(report.Path()), afterFirst);
    // With the limit gone, a not-accepted row with an empty time and -1 goes in; the header, row 1
    // and this row make 3 records, so row 2 left no trace.
    ASSERT_TRUE(report.Add({"https://item.example.com/item.htm?id=3", ResultNotAccepted, "", "", {}, -1, ""}, nullptr));
    const auto records = ParseCsv(ReadFileBytes(report.Path()));
    ASSERT_EQ(records.size(), 3u);
    // Column 1 holds the link; column 0 is the serial number.
    EXPECT_EQ(records[2][1], "https://item.example.com/item.htm?id=3");
    // Only the not-accepted row comes back as a link to retry; the accepted first row does not.
    EXPECT_EQ(LinksToRetry(ReadFileBytes(report.Path())), std::vector<std::string>{"https://item.example.com/item.htm?id=3"});
}

// LinksToRetry keeps the links of whole rows only and reports through its flag whether a cut last
// row was dropped.
TEST(FullDisk, AReaderSkipsACutLastRowAndSaysSo)
{
    // UTF-8 byte-order mark and a ten-column header ending in CRLF.
    const QByteArray head = "\xEF\xBB\xBF序号,链接,商品编号,结果,原因,页面提示,开始时间,用时秒,截图,投诉图片\r\n";
    // A complete ten-field row whose result makes its link one to retry.
    const QByteArray whole = "1,https://a.example/1,1,未成功,,,,,,\r\n";
    const struct {
        const char* name;
        QByteArray bytes;
        std::vector<std::string> links;
        bool cut;
    } cases[] = {
        {"whole", head + whole, {"https://a.example/1"}, false},
        {"cut in a field", head + whole + "2,https://a.example/2,2,未成", {"https://a.example/1"}, true},
        {"cut after a field", head + whole + "2,https://a.example/2,2,未成功,", {"https://a.example/1"}, true},
        {"cut after a line break inside quotes", head + whole + "2,https://a.example/2,2,未成功,\"x\ny", {"https://a.example/1"}, true},
        // As a spreadsheet program may save it: every field, no line end.
        {"no line end after the last field", head + whole + "2,https://a.example/2,2,未成功,,,,,,",
         {"https://a.example/1", "https://a.example/2"}, false},
    };
    for (const auto& c : cases) {
        // The flag starts at the opposite of the expected value, so the test proves that
        // LinksToRetry sets it both ways rather than leaving it alone.
        bool cut = !c.cut;
        EXPECT_EQ(LinksToRetry(c.bytes, &cut), c.links) << c.name;
        EXPECT_EQ(cut, c.cut) << c.name;
    }
}

// A cut tail left by a kill is dropped on the next write, a line that does not fit is dropped
// whole, and the following line starts on a line of its own.
TEST(FullDisk, TheDaysLogLosesOnlyTheLineThatDidNotFitAndNeverGluesTwo)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.filePath(QStringLiteral("logs"));
    const QDate day(2026, 5, 1);
    // The file name is spelled from the date of the timestamps passed to Write below.
    const QString path = folder + QStringLiteral("/2026-05-01.log");
    ASSERT_TRUE(QDir().mkpath(folder));
    // A kill left the last line cut: it goes before the next is added.
    WriteFileBytes(path, "09:00:00 整行\n09:00:01 半");
    DailyLogFile log(folder);
    log.Write("第一行", QDateTime(day, QTime(10, 0, 0)));
    // Only the whole line stays; each line is written as the time, a space, the text and a
    // newline.
    EXPECT_EQ(ReadFileBytes(path), QByteArray("09:00:00 整行\n10:00:00 第一行\n"));
    const QByteArray before = ReadFileBytes(path);
    {
        // Five bytes of room are fewer than the line needs, so none of it may appear.
        const FileSizeLimit full(static_cast<rlim_t>(before.size() + 5));
        log.Write("写不下的一行", QDateTime(day, QTime(10, 0, 1)));
    }
    EXPECT_EQ(ReadFileBytes(path), before);
    log.Write("空间腾出后的一行", QDateTime(day, QTime(10, 0, 2)));
    // The next line lands directly after the old content, with nothing of the refused line in
    // between.
    EXPECT_EQ(ReadFileBytes(path), before + "10:00:02 空间腾出后的一行\n");
}

// Runs `write` in a child over and over, each time telling the parent over a pipe;
// kills it after `rounds` reports, in the middle of its next write.
void KillWhileWriting(int rounds, const std::function<void(int round)>& write)
{
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    // The child loops forever: it writes, then sends one byte on the pipe. Once the parent has
    // read `rounds` bytes, the child is at or past the start of its next round, and SIGKILL, which
    // cannot be caught, stops it there with no cleanup.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(pipeEnds[0]);
        for (int round = 0;; ++round) {
            write(round);
            const char done = 'w';
            // A failed report means the parent has gone; _exit leaves without running the test
            // framework's or Qt's exit handlers in the forked copy.
            if (::write(pipeEnds[1], &done, 1) != 1)
                ::_exit(0);
        }
    }
    ::close(pipeEnds[1]);
    char done;
    // Each byte stands for one finished round.
    for (int i = 0; i < rounds; ++i)
        ASSERT_EQ(::read(pipeEnds[0], &done, 1), 1);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ::close(pipeEnds[0]);
}

// A replace killed at any point must leave one of the two complete contents, never a mix or a
// shortened file.
TEST(FullDisk, AKillInTheMiddleOfAReplaceLeavesTheOldOrTheNewFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("cfg.ini"));
    // 3 MiB of 'a' and 2 MiB of 'b' differ in both size and bytes, so a half-done replace would
    // show either way.
    const QByteArray a(3 * 1024 * 1024, 'a'), b(2 * 1024 * 1024, 'b');
    WriteFileBytes(path, a);
    for (int rounds : {1, 2, 5}) {
        // Round 0 writes b, round 1 writes a, and so on; each rounds value continues from the file
        // the previous one left.
        KillWhileWriting(rounds, [&](int round) { FileReplacer::Replace(path, round % 2 ? a : b); });
        const QByteArray now = ReadFileBytes(path);
        EXPECT_TRUE(now == a || now == b) << rounds << ": " << now.size() << " bytes";
    }
}

// An append killed mid-line may leave a cut line, but opening the file again for append must trim
// it, so only whole copies of the line remain.
TEST(FullDisk, AKillInTheMiddleOfAnAppendLeavesWholeLinesOnceOpenedAgain)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("day.log"));
    // More than 256 KiB per line makes a kill in the middle of an append likely.
    const QByteArray line = "10:00:00 " + QByteArray(256 * 1024, 'x') + "\n";
    for (int rounds : {1, 3}) {
        // Each round opens its own appender and adds one line, so the file grows across rounds and
        // across the rounds values.
        KillWhileWriting(rounds, [&](int) {
            LineAppender file;
            file.Open(path, LineAppender::Mode::Append);
            file.Append(line);
        });
        LineAppender file;
        // The check runs after this Open, because opening again is what must remove a cut last
        // line.
        ASSERT_TRUE(file.Open(path, LineAppender::Mode::Append));
        const QByteArray now = ReadFileBytes(path);
        // The size must be a whole multiple of the line, and the content exactly that many copies
        // of it.
        EXPECT_EQ(now.size() % line.size(), 0) << now.size();
        EXPECT_EQ(now, line.repeated(now.size() / line.size()));
    }
}

// `qorvix match`, run as the user runs it, its files limited as a full disk limits them.
struct MatchRun {
    // Stays -1 when the program timed out or did not exit normally.
    int exitCode = -1;
    QByteArray out, err;
};

// Runs the program's match subcommand in the test folder with the given arguments and returns its
// exit code and both output streams.
MatchRun RunMatch(const QStringList& args, const QString& dir, rlim_t fileLimit = RLIM_INFINITY,
                  const QString& standardOutput = {})
{
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Without these display variables the command cannot reach a display, as when it is run from a
    // plain terminal.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    // Data files go under the test's folder, which is where the cache check below looks for them.
    env.insert(QStringLiteral("XDG_DATA_HOME"), dir + QStringLiteral("/data"));
    program.setProcessEnvironment(env);
    program.setWorkingDirectory(dir);
    // Standard output can be sent to a file such as /dev/full, where every write fails for lack of
    // space.
    if (!standardOutput.isEmpty())
        program.setStandardOutputFile(standardOutput);
    // Runs in the child before the program starts. Ignoring SIGXFSZ makes an over-limit write fail
    // instead of killing the process; only the soft limit changes, and the hard limit stays as it
    // was. The default RLIM_INFINITY means no limit.
    program.setChildProcessModifier([fileLimit] {
        ::signal(SIGXFSZ, SIG_IGN);
        rlimit limit {};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = fileLimit;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    });
    program.start(QStringLiteral(PICTREL_PROGRAM), QStringList{QStringLiteral("match")} + args);
    // Five minutes at most; on timeout the default result, with exit code -1 and empty output,
    // comes back.
    if (!program.waitForFinished(300000))
        return {};
    // A crash also reads as -1.
    return {program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1, program.readAllStandardOutput(),
            program.readAllStandardError()};
}

// An existing CSV must survive a file-size limit byte for byte, with one reason line and no
// temporary or cache entry left; unwritable paths, a full standard output and an empty candidate
// folder are each reported too.
TEST(FullDisk, MatchCommandKeepsAnOldCsvAndSaysWhyInOneLine)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString originals = dir.filePath(QStringLiteral("originals"));
    const QString candidates = dir.filePath(QStringLiteral("candidates"));
    QDir().mkpath(originals);
    QDir().mkpath(candidates);
    // One original and three candidates from distinct seeds give the command real work and real
    // output.
    WriteFileBytes(originals + QStringLiteral("/a.png"), planted::Encoded(planted::Scene(3001, QSize(600, 600)), "PNG"));
    for (int i = 0; i < 3; ++i)
        WriteFileBytes(candidates + QStringLiteral("/c%1.jpg").arg(i),
                       planted::Encoded(planted::Scene(4001 + quint32(i), QSize(500, 500)), "JPEG"));
    const QString csv = dir.filePath(QStringLiteral("old.csv"));
    // The 3000-byte line in the old CSV makes it differ from anything the command would write.
    const QByteArray old = QByteArray("\xEF\xBB\xBF候选图片,原图,相似度,结论,说明\r\n") + QByteArray(3000, 'k') + "\r\n";
    const QStringList args = {QStringLiteral("--originals"), originals, QStringLiteral("--candidates"), candidates,
                              QStringLiteral("--csv"), csv};

    // 0 fails the first write; 100 lets part of the output through before failing.
    for (const rlim_t limit : {rlim_t(0), rlim_t(100)}) {
        WriteFileBytes(csv, old);
        const MatchRun run = RunMatch(args, dir.path(), limit);
        EXPECT_EQ(run.exitCode, 1) << limit;
        EXPECT_EQ(run.err, "qorvix match：无法写入“" + csv.toUtf8() + "”：" + TooBig.toUtf8() + "\n") << limit;
        EXPECT_EQ(ReadFileBytes(csv), old) << limit;
        // Exactly these four entries, so no temporary sits beside the CSV; "data" is there because
        // of XDG_DATA_HOME.
        EXPECT_EQ(Entries(dir.path()), (QStringList{"candidates", "data", "old.csv", "originals"})) << limit;
        // The prepared originals did not fit either: no cut entry waits to be read back.
        const QString cache = dir.filePath(QStringLiteral("data/Morvane/MorvanePictrel/match-cache"));
        EXPECT_TRUE(Entries(cache).isEmpty()) << Entries(cache).join(' ').toStdString();
    }

    // A path that cannot be written: one line, exit 1, no usage.
    WriteFileBytes(dir.filePath(QStringLiteral("file")), "x");
    const MatchRun unwritable = RunMatch({QStringLiteral("--originals"), originals, QStringLiteral("--candidates"),
                                          candidates, QStringLiteral("--csv"), dir.filePath(QStringLiteral("file/out.csv"))},
                                         dir.path());
    EXPECT_EQ(unwritable.exitCode, 1);
    EXPECT_EQ(unwritable.err, "qorvix match：无法写入“" + dir.filePath(QStringLiteral("file/out.csv")).toUtf8() +
                                  "”：路径中有一段不是文件夹\n");

    // Standard output on a full disk.
    const MatchRun full = RunMatch({QStringLiteral("--originals"), originals, QStringLiteral("--candidates"), candidates},
                                   dir.path(), RLIM_INFINITY, QStringLiteral("/dev/full"));
    EXPECT_EQ(full.exitCode, 1);
    // Every write to /dev/full fails for lack of space, and the command must turn that into one
    // reason line and exit 1.
    EXPECT_EQ(full.err, QByteArray("qorvix match：无法写出结果：磁盘已满\n"));

    // An empty candidates folder: the header, and a word on standard error.
    const QString empty = dir.filePath(QStringLiteral("empty"));
    QDir().mkpath(empty);
    const MatchRun none = RunMatch({QStringLiteral("--originals"), originals, QStringLiteral("--candidates"), empty},
                                   dir.path());
    EXPECT_EQ(none.exitCode, 0);
    // Only the header goes to standard output, with the byte-order mark and CRLF.
    EXPECT_EQ(none.out, QByteArray("\xEF\xBB\xBF候选图片,原图,相似度,结论,说明\r\n"));
    EXPECT_EQ(none.err, "qorvix match：候选图片里没有图片：" + empty.toUtf8() + "\n");
}

// A tmpfs of its own, filled to the brim; only root may mount one.
class FullTmpfs : public ::testing::Test {
protected:
    // A tmpfs that cannot be mounted, for example without root, skips the test with the reason
    // SmallTmpfs gives.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        disk.emplace(mount);
        if (!disk->Mounted())
            GTEST_SKIP() << disk->Why();
    }
    void Fill() const { ASSERT_TRUE(disk->Fill()); }

    QTemporaryDir dir;
    // Declared after dir, so dir already exists when this initializer runs; swapping the two
    // declarations would read an unconstructed dir.
    QString mount = dir.filePath(QStringLiteral("disk"));
    // Constructed in SetUp rather than here, so a failed mount can skip the test; members are
    // destroyed in reverse order, so it goes before dir.
    std::optional<SmallTmpfs> disk;
};

// Seed every writer's file and open a report while there is room, then fill the disk; every write
// must then report the full disk and keep its file.
TEST_F(FullTmpfs, EveryWriterSaysTheDiskIsFullAndKeepsItsFile)
{
    const QByteArray old = "[peiz]\r\nliuy=old\r\n";
    std::vector<QString> paths;
    for (const Replacing& writer : Writers()) {
        const QString path = writer.path(mount);
        QDir().mkpath(QFileInfo(path).path());
        WriteFileBytes(path, old);
        paths.push_back(path);
    }
    QDir().mkpath(mount + QStringLiteral("/logs"));
    RunReport report;
    ASSERT_TRUE(report.Open(mount, QDateTime::currentDateTime()));
    const QByteArray reportBefore = ReadFileBytes(report.Path());
    // The fill comes after seeding, so the seeds and the report header fit.
    Fill();
    // i pairs each writer with the path seeded for it, since Writers() gives the same order on
    // every call.
    std::size_t i = 0;
    for (const Replacing& writer : Writers()) {
        EXPECT_EQ(writer.write(mount), QStringLiteral("磁盘已满")) << writer.name;
        EXPECT_EQ(ReadFileBytes(paths[i++]), old) << writer.name;
    }
    // Longer than what is left of the page the header took.
    ReportRow row = Row("https://item.example.com/item.htm?id=1");
    row.pageMessage = std::string(8192, 'm');
    // The refused row must leave the report exactly as Open left it.
    EXPECT_FALSE(report.Add(row, nullptr));
    EXPECT_EQ(report.Problem(), QStringLiteral("磁盘已满"));
    EXPECT_EQ(ReadFileBytes(report.Path()), reportBefore);
}

// On a full data disk the program must exit 1 naming its data folder, and must not say that
// another copy is running.
TEST_F(FullTmpfs, AProgramStartedOnAFullDataDiskSaysSoNotThatItRuns)
{
    const QString data = mount + QStringLiteral("/data");
    // The data folder exists before the fill, so what the program meets is a full disk and not a
    // missing folder.
    ASSERT_TRUE(QDir().mkpath(data + QStringLiteral("/Morvane/MorvanePictrel")));
    Fill();
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), data);
    // The offscreen platform lets the program start without a display.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    program.setProcessEnvironment(env);
    program.setWorkingDirectory(dir.path());
    program.start(QStringLiteral(PICTREL_PROGRAM), {});
    ASSERT_TRUE(program.waitForFinished(120000));
    EXPECT_EQ(program.exitCode(), 1);
    const QString err = QString::fromUtf8(program.readAllStandardError());
    // The message must name the program's own data folder inside the mount.
    EXPECT_TRUE(err.contains(QStringLiteral("数据目录所在的磁盘已满（") + data + QStringLiteral("/Morvane/MorvanePictrel）")))
        << err.toStdString();
    // A full disk must not be reported as another running copy.
    EXPECT_FALSE(err.contains(QStringLiteral("已经在运行"))) << err.toStdString();
}

} // namespace
