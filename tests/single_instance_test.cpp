// The real program started twice on one data directory: the second start brings the
// first one's window to the front and ends with 0, so only one browser ever opens the
// profile; a first one killed with -9 leaves nothing that blocks the next start.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <csignal>
#include <cstdio>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "TestSupport.h"
#include "base/ProfileFile.h"
#include "base/TextCodec.h"

namespace {

// Generous for a loaded two-core machine: each start brings up a web engine.
constexpr int LimitMs = 60000;
const char* const Hint = "  使用前请先登录淘宝";
const char* const Raised = "  程序已经在运行，没有再开一个：已把这个窗口放到最前面";

class SingleInstanceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        const std::string closed = "127.0.0.1:" + std::to_string(ClosedPort());
        WriteHostsFile(dir.filePath(QStringLiteral("cfg.ini")), closed, closed);
        ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("run")));
        QFile::setPermissions(dir.filePath(QStringLiteral("run")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // Starts the real program in the test's folder, on its data and runtime directories.
    void Start(QProcess& program) const
    {
        program.setWorkingDirectory(dir.path());
        program.setProcessChannelMode(QProcess::ForwardedOutputChannel);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.filePath(QStringLiteral("run")));
        program.setProcessEnvironment(env);
        program.start(QStringLiteral(PICTREL_PROGRAM), {});
    }

    // The sockets in the runtime directory.
    QStringList Sockets() const
    {
        return QDir(dir.filePath(QStringLiteral("run"))).entryList({QStringLiteral("MorvanePictrel-*")}, QDir::System);
    }
    QString DataDirectory() const { return dir.filePath(QStringLiteral("data/Morvane/MorvanePictrel")); }
    // The log files of the data directory, one after the other.
    std::string Log() const
    {
        std::string text;
        const QDir logs(DataDirectory() + QStringLiteral("/logs"));
        for (const QString& name : logs.entryList({QStringLiteral("*.log")}, QDir::Files, QDir::Name))
            text += ReadFileBytes(logs.filePath(name)).toStdString();
        return text;
    }
    int LogCount(const std::string& line) const
    {
        const std::string log = Log();
        int n = 0;
        for (std::size_t at = log.find(line + "\n"); at != std::string::npos; at = log.find(line + "\n", at + 1))
            ++n;
        return n;
    }
    // The folder's permission bits, as "0700".
    static std::string Mode(const QString& path)
    {
        struct stat st {};
        if (::stat(QFile::encodeName(path).constData(), &st) != 0)
            return "missing";
        char text[8];
        std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(st.st_mode & 07777));
        return text;
    }
    static bool Ended(const QProcess& program)
    {
        return WaitUntil([&] { return program.state() == QProcess::NotRunning; }, LimitMs);
    }

    QTemporaryDir dir;
};

TEST_F(SingleInstanceTest, ASecondStartRaisesTheFirstAndEndsAndAKilledFirstBlocksNothing)
{
    QProcess first;
    Start(first);
    ASSERT_TRUE(first.waitForStarted(LimitMs));
    ASSERT_TRUE(WaitUntil([&] { return LogCount(Hint) == 1; }, LimitMs)) << Log();
    // The data directory and the folders made for it are the user's alone.
    EXPECT_EQ(Mode(dir.filePath(QStringLiteral("data"))), "0700");
    EXPECT_EQ(Mode(dir.filePath(QStringLiteral("data/Morvane"))), "0700");
    EXPECT_EQ(Mode(DataDirectory()), "0700");

    QProcess second;
    second.setProcessChannelMode(QProcess::SeparateChannels);
    Start(second);
    ASSERT_TRUE(second.waitForStarted(LimitMs));
    ASSERT_TRUE(Ended(second));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
    EXPECT_EQ(first.state(), QProcess::Running);
    EXPECT_TRUE(WaitUntil([&] { return LogCount(Raised) == 1; }, LimitMs)) << Log();
    EXPECT_EQ(LogCount(Hint), 1) << "the second start never opened a window:\n" << Log();

    // A crash: the lock file and the socket stay behind.
    ::kill(static_cast<pid_t>(first.processId()), SIGKILL);
    ASSERT_TRUE(Ended(first));
    EXPECT_TRUE(QFileInfo::exists(DataDirectory() + QStringLiteral("/instance.lock")));
    EXPECT_EQ(Sockets().size(), 1);
    // As an older version left it: open to every user of the machine.
    ASSERT_EQ(::chmod(QFile::encodeName(DataDirectory()).constData(), 0755), 0);

    QProcess third;
    Start(third);
    ASSERT_TRUE(third.waitForStarted(LimitMs));
    EXPECT_TRUE(WaitUntil([&] { return LogCount(Hint) == 2; }, LimitMs)) << Log();
    EXPECT_EQ(Mode(DataDirectory()), "0700");
    // And it is the one that answers now.
    QProcess fourth;
    Start(fourth);
    ASSERT_TRUE(fourth.waitForStarted(LimitMs));
    ASSERT_TRUE(Ended(fourth));
    EXPECT_EQ(fourth.exitCode(), 0);
    EXPECT_TRUE(WaitUntil([&] { return LogCount(Raised) == 2; }, LimitMs)) << Log();

    ::kill(static_cast<pid_t>(third.processId()), SIGTERM);
    ASSERT_TRUE(Ended(third));
    EXPECT_EQ(third.exitCode(), 0);
    EXPECT_EQ(Sockets(), QStringList{}) << "a clean end removes the socket";
}

} // namespace
