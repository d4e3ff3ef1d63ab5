// The activity log's copy on disk: one UTF-8 file a day in the data folder's logs/,
// a month of them kept.
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "base/DailyLogFile.h"
#include "support/TestSupport.h"

namespace {

// Builds a day's log file name from its date alone, so 2026-03-01 gives "2026-03-01.log"; the
// tests use it to find where a given day's lines should land.
QString DayFile(QDate day)
{
    return day.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".log");
}

TEST(DailyLogFile, EachLineGoesToTheFileOfItsLocalDayInUtf8AfterWhatIsThere)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("logs"));
    ASSERT_TRUE(QDir().mkpath(folder));
    // A line from an earlier run is already in the day's file; the expected contents show Write
    // adds after it rather than starting the file over.
    WriteFileBytes(folder + QStringLiteral("/2026-03-01.log"), "22:00:00 earlier run\n");

    DailyLogFile log(folder);
    log.Write("  投诉图片已上传", QDateTime(QDate(2026, 3, 1), QTime(23, 59, 58)));
    // The expected file shows the time stamp only before the first line of a multi-line entry, and
    // the "\r\n" stored as a bare "\n".
    log.Write("----本次完成\r\n报告：a.csv", QDateTime(QDate(2026, 3, 1), QTime(23, 59, 59)));
    // One second past midnight belongs to the next local day, so this line opens a file of its own
    // and leaves the first file untouched.
    log.Write("成功了", QDateTime(QDate(2026, 3, 2), QTime(0, 0, 1)));

    EXPECT_EQ(ReadFileBytes(folder + QStringLiteral("/2026-03-01.log")),
              QByteArray("22:00:00 earlier run\n"
                         "23:59:58   投诉图片已上传\n"
                         "23:59:59 ----本次完成\n报告：a.csv\n"));
    EXPECT_EQ(ReadFileBytes(folder + QStringLiteral("/2026-03-02.log")), QByteArray("00:00:01 成功了\n"));
}

TEST(DailyLogFile, OnlyDayFilesMoreThanThirtyDaysOldAreRemoved)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("logs"));
    // A folder named like a day file older than the cutoff; the last check expects it to survive,
    // so only files are removed.
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/2019-01-02.log")));
    const struct {
        const char* name;
        bool stays;
    } files[] = {
        {"2026-02-19.log", false}, // 40 days before 2026-03-31
        {"2026-02-28.log", false}, // 31 days
        {"2026-03-01.log", true},  // 30 days
        {"2026-03-02.log", true},  // 29 days
        {"2026-04-05.log", true},  // a clock set back: a date to come
        {"2026-02-30.log", true},  // no such day
        {"notes.log", true},
        {"2019-01-01.log.bak", true},
        {"x2019-01-01.log", true},
        {"2019-01-01.txt", true},
    };
    for (const auto& file : files)
        WriteFileBytes(folder + QLatin1Char('/') + QString::fromLatin1(file.name), "line\n");

    // Against 2026-03-31 only the two files more than 30 days old qualify, and the returned count
    // is 2; a date to come, an impossible date and any name not exactly a date plus ".log" all
    // stay.
    EXPECT_EQ(DailyLogFile(folder).RemoveOldFiles(QDate(2026, 3, 31)), 2);
    for (const auto& file : files)
        EXPECT_EQ(QFileInfo::exists(folder + QLatin1Char('/') + QString::fromLatin1(file.name)), file.stays) << file.name;
    EXPECT_TRUE(QFileInfo(folder + QStringLiteral("/2019-01-02.log")).isDir()) << "a folder of that name stays";
}

// Counts the warnings that say the log file cannot be written.
struct LogWarnings {
    // Static because a Qt message handler is a plain function with no object to report to; each
    // construction resets it so cases do not add up.
    static inline int count = 0;
    QtMessageHandler previous;
    // Keeps the handler in place before this one so the destructor can restore it when a case's
    // scope ends.
    LogWarnings() : previous(qInstallMessageHandler(&Handle)) { count = 0; }
    ~LogWarnings() { qInstallMessageHandler(previous); }
    static void Handle(QtMsgType type, const QMessageLogContext&, const QString& text)
    {
        if (type == QtWarningMsg && text.startsWith(QStringLiteral("日志文件不能写入：")))
            ++count;
    }
};

TEST(DailyLogFile, AFileThatCannotBeWrittenWarnsOnceAndNeverHolds)
{
    const QDate day(2026, 5, 1);
    const struct {
        const char* name;
        std::function<void(const QString& folder)> spoil;
        bool nextDayWritten;
    } cases[] = {
        {"the folder is a file", [](const QString& folder) { WriteFileBytes(folder, "x"); }, false},
        {"the day's file is a FIFO, which no one reads",
         [&](const QString& folder) {
             // The folder must exist before mkfifo can make the day's file inside it.
             QDir().mkpath(folder);
             ::mkfifo(QFile::encodeName(folder + QLatin1Char('/') + DayFile(day)).constData(), 0600);
         },
         true},
        {"the day's file is a folder", [&](const QString& folder) { QDir().mkpath(folder + QLatin1Char('/') + DayFile(day)); },
         true},
    };
    // Each case gets its own temporary folder, so one spoiled folder cannot affect the next.
    for (const auto& c : cases) {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("logs"));
        c.spoil(folder);
        // Made before the log object so that a warning raised while it is constructed is counted
        // too.
        const LogWarnings warnings;
        DailyLogFile log(folder);
        for (int i = 0; i < 3; ++i)
            log.Write("第" + std::to_string(i) + "行", QDateTime(day, QTime(10, 0, i)));
        log.Write("次日", QDateTime(day.addDays(1), QTime(0, 0, 1)));
        // One warning in all, even when the next day's file also fails, as it does where the
        // folder is a file.
        EXPECT_EQ(LogWarnings::count, 1) << c.name;
        EXPECT_EQ(ReadFileBytes(folder + QLatin1Char('/') + DayFile(day.addDays(1))),
                  c.nextDayWritten ? QByteArray("00:00:01 次日\n") : QByteArray())
            << c.name;
    }
}

// The program itself: its log lines land in today's file in the data folder, and at
// start it clears out the files of more than a month ago.
TEST(ProgramLog, TheWindowsLinesReachTodaysFileAndOldFilesGoAtStart)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Both hosts point at a port nobody listens on, so the program's network requests fail and it
    // logs that it cannot check for a new version.
    const QString port = QString::number(ClosedPort());
    WriteFileBytes(dir.filePath(QStringLiteral("cfg.ini")),
                   ("[hosts]\r\nservice=127.0.0.1:" + port + "\r\nupdate=127.0.0.1:" + port + "\r\n").toUtf8());
    // Sits under the XDG_DATA_HOME given to the program below; there it is expected to find the
    // old files and write today's.
    const QString logs = dir.filePath(QStringLiteral("data/Morvane/MorvanePictrel/logs"));
    ASSERT_TRUE(QDir().mkpath(logs));
    const QDate today = QDate::currentDate();
    // At 40 days the file should be removed at start, at 29 days kept, and notes.txt, not a day
    // file, left alone.
    const QString old = logs + QLatin1Char('/') + DayFile(today.addDays(-40));
    const QString recent = logs + QLatin1Char('/') + DayFile(today.addDays(-29));
    const QString foreign = logs + QStringLiteral("/notes.txt");
    for (const QString& file : {old, recent, foreign})
        WriteFileBytes(file, "line\n");

    QProcess program;
    program.setWorkingDirectory(dir.path());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(PICTREL_PROGRAM), {});
    ASSERT_TRUE(program.waitForStarted(60000));

    // Lines written today, after midnight perhaps in tomorrow's file too, without their time.
    const auto written = [&] {
        QStringList lines;
        // A run that crosses midnight may put its later lines in tomorrow's file.
        for (const QDate day : {today, today.addDays(1)})
            for (const QString& line : QString::fromUtf8(ReadFileBytes(logs + QLatin1Char('/') + DayFile(day))).split(u'\n'))
                if (line.size() > 9 && line[2] == u':' && line[5] == u':' && line[8] == u' ')
                    lines << line.mid(9);
        return lines;
    };
    // The version check's line, then the hint, once the check has failed on the closed port.
    EXPECT_TRUE(WaitUntil([&] { return written().contains(QStringLiteral("  使用前请先登录淘宝")); }, 120000))
        << written().join(u'\n').toStdString();
    program.terminate(); // closes the window as its close box does
    ASSERT_TRUE(WaitUntil([&] { return program.state() == QProcess::NotRunning; }, 120000));
    EXPECT_EQ(program.exitCode(), 0);

    const QStringList lines = written();
    EXPECT_TRUE(lines.contains(QStringLiteral("网络访问失败，无法检测新版本"))) << lines.join(u'\n').toStdString();
    // The last line written is the save message, so the program saves before exiting after the
    // terminate request.
    EXPECT_EQ(lines.constLast(), QStringLiteral("----保存完毕"));
    EXPECT_FALSE(QFileInfo::exists(old));
    EXPECT_TRUE(QFileInfo::exists(recent));
    EXPECT_TRUE(QFileInfo::exists(foreign));
}

} // namespace
