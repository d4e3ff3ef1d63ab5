// A request to end (SIGTERM) at any moment ends the program cleanly: exit code 0, the
// settings saved once the window holds them, and no box of the program's own holding
// the way out.
#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>
#include <unistd.h>

#include "MainWindowRun.h"
#include "MessageBoxUser.h"
#include "TestSupport.h"
#include "base/ActivityLog.h"
#include "base/EventPump.h"
#include "base/ProfileFile.h"
#include "base/TextCodec.h"
#include "shell/Globals.h"
#include "shell/MainWindow.h"
#include "shell/TerminationRequests.h"
#include "support/LocalHttpServer.h"

namespace {
const QByteArray VersionPage = "/kelvane/pictrel/banner.htm";
const char* const SavedLink = "https://item.example/mine?id=7";
const char* const SavedMessage = "此图为本店原创";
// Generous for a loaded two-core machine: the program starts a web engine.
constexpr int LimitMs = 60000;

// Whether the process has a handler of its own for the signal (its SigCgt mask).
bool Catches(qint64 pid, int signal)
{
    const QByteArray status = ReadFileBytes(QStringLiteral("/proc/%1/status").arg(pid));
    for (const QByteArray& line : status.split('\n'))
        if (line.startsWith("SigCgt:"))
            return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (signal - 1)) & 1;
    return false;
}

} // namespace

// The real program, ended at moments of its start: as soon as it catches the signal
// (long before its window exists), while its version check waits for the host, and
// once the host has told it of a newer version (its prompt opens, and nobody answers).
TEST(EndRequest, TheProgramEndsWithZeroAndKeepsTheSettingsAtAnyMomentOfItsStart)
{
    LocalHttpServer server;
    ASSERT_TRUE(server.Listen());
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::function<bool(qint64 pid)> moment;
        bool windowHeldTheValues; // then all five keys are written
    } cases[] = {
        {"signal caught", [] {}, [](qint64 pid) { return Catches(pid, SIGTERM); }, false},
        {"version check waiting", [&] { server.Hang(VersionPage); }, [&](qint64) { return !server.requests.empty(); },
         true},
        {"newer version found",
         [&] { server.Serve(VersionPage, LocalHttpServer::Response(200, ToGb18030("<p>最新版本：1.3</p>"))); },
         [&](qint64) { return server.closedConnections > 0; }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.requests.clear();
        server.closedConnections = 0;
        c.arrange();
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString cfg = dir.filePath(QStringLiteral("cfg.ini"));
        WriteHostsFile(cfg, "127.0.0.1:" + std::to_string(ClosedPort()), server.Host());
        WriteProfileString(FromQt(cfg), "peiz", "my_line", SavedLink);
        WriteProfileString(FromQt(cfg), "peiz", "liuy", SavedMessage);

        QProcess program;
        program.setWorkingDirectory(dir.path());
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data")));
        program.setProcessEnvironment(env);
        program.start(QStringLiteral(PICTREL_PROGRAM), {});
        ASSERT_TRUE(program.waitForStarted(LimitMs));
        const qint64 pid = program.processId();
        ASSERT_TRUE(WaitUntil([&] { return c.moment(pid); }, LimitMs));
        ::kill(static_cast<pid_t>(pid), SIGTERM);
        ASSERT_TRUE(WaitUntil([&] { return program.state() == QProcess::NotRunning; }, LimitMs));

        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0);
        EXPECT_EQ(ReadProfileString(FromQt(cfg), "peiz", "my_line"), SavedLink);
        EXPECT_EQ(ReadProfileString(FromQt(cfg), "peiz", "liuy"), SavedMessage);
        if (c.windowHeldTheValues) {
            const QByteArray file = ReadFileBytes(cfg);
            for (const char* key : {"ts_img=", "tt=", "other="})
                EXPECT_TRUE(file.contains(key)) << key << "\n" << file.constData();
        }
        for (const QByteArray& request : server.requests)
            EXPECT_EQ(LocalHttpServer::PathOf(request), VersionPage) << "nothing downloaded";
    }
}

// The help box is open when the request comes: it closes with the window, which saves
// and ends with 0; the page is not scrolled for a box nobody answered.
TEST(EndRequest, TheHelpBoxEndsWithTheProgram)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ResetQuitRequest();
    WatchTerminationRequests(); // the program's own handling of SIGTERM, in this process
    CreateGlobals();
    InitToolkitModule();
    G().ConfigPath = FromQt(dir.filePath(QStringLiteral("cfg.ini")));
    WriteHostsFile(dir.filePath(QStringLiteral("cfg.ini")), "127.0.0.1:" + std::to_string(ClosedPort()));
    std::vector<std::string> log;
    SetLogSink([&log](const std::string& line) { log.push_back(line); });

    std::unique_ptr<MessageBoxUser> user;
    bool boxGone = false;
    const MainWindowRun run = RunMainWindow([&] {
        G().MyLinkEdit.Text(SavedLink);
        // Nobody answers the box: the end request comes while it is open.
        user = std::make_unique<MessageBoxUser>(std::vector{MessageBoxUser::Leave});
        user->onBox = [](const MessageBoxUser::Box&) { ::kill(::getpid(), SIGTERM); };
        // Returns once the box has closed.
        static_cast<QPushButton*>(G().HelpButton.GetHandle())->click();
        boxGone = !qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    });

    EXPECT_EQ(run.result, 0);
    ASSERT_EQ(user->boxes.size(), 1u);
    EXPECT_EQ(user->boxes[0].title, "使用教程");
    EXPECT_EQ(user->outlived, 0) << "the box outlived the end request";
    EXPECT_TRUE(boxGone);
    EXPECT_TRUE(QuitRequested());
    EXPECT_EQ(ReadProfileString(G().ConfigPath, "peiz", "my_line"), SavedLink);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), "----保存完毕");
    ReleaseGlobals();
    ResetQuitRequest();
}
