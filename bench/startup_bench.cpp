// Start-up against every kind of update host: how long from starting the program until
// its main window shows (target: within 1 s, whatever the host does), until the version
// check has logged its line and the hint (at most 4 s after the check starts), and how
// long the program takes to end when asked to (SIGTERM) as soon as its window shows,
// with the check still running. Each start is the real program code in a child
// process of its own.
#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <arpa/inet.h>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "BenchSupport.h"
#include "LocalHttpServer.h"
#include "TestSupport.h"
#include "base/TextCodec.h"
#include "shell/Globals.h"
#include "shell/Startup.h"
#include "shell/TerminationRequests.h"
#include "process/WebEngineSetup.h"
#include "update/UpdateCheck.h"

namespace {
constexpr int Runs = 3;
constexpr qint64 TargetShownMs = 1000;
constexpr qint64 GiveUpMs = 60000;

// The child: the program as main starts it, reporting when its window shows and when
// the log has its last start-up line.
int RunChild(int argc, char** argv)
{
    InstallTerminationHandlers();
    PrepareWebEngine();
    QApplication app(argc, argv);
    QTimer watch;
    bool shown = false;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        QWidget* w = G().MainDialog.GetHandle();
        if (!w || !w->isVisible())
            return;
        if (!shown) {
            shown = true;
            std::printf("shown\n");
            std::fflush(stdout);
        }
        const std::string log = G().LogEdit.Text();
        if (log.find("使用前请先登录淘宝") != std::string::npos) {
            std::printf("logged %s\n", log.c_str());
            std::fflush(stdout);
            watch.stop();
            w->close();
        }
    });
    watch.start(1);
    return RunProgram();
}

// A port where a listener takes connections into its queue and never answers.
int SilentListener(int backlog, quint16* port)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(fd, backlog);
    socklen_t size = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    *port = ntohs(address.sin_port);
    return fd;
}

// Fills a listener's queue so that further connection attempts go unanswered (their
// SYN is dropped), as with a host behind a firewall that drops packets.
std::vector<int> FillQueue(quint16 port)
{
    std::vector<int> fds;
    for (int i = 0; i < 4; ++i) {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        fcntl(fd, F_SETFL, O_NONBLOCK);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        fds.push_back(fd);
    }
    usleep(200 * 1000);
    return fds;
}

struct Timing {
    qint64 shownMs = -1;
    qint64 loggedMs = -1;
    qint64 endedAfterRequestMs = -1; // from SIGTERM to the process's end
    int exitCode = -1;
    std::string lastLog;
};

// One start with the given update host; endWhenShown: SIGTERM as soon as the window shows.
Timing StartOnce(const QString& self, const std::string& updateHost, bool endWhenShown)
{
    QTemporaryDir dir;
    const std::string cfg = "[hosts]\r\nservice=127.0.0.1:" + std::to_string(ClosedPort()) +
                            "\r\nupdate=" + updateHost + "\r\n";
    WriteFileBytes(dir.filePath("cfg.ini"), QByteArray::fromStdString(cfg));

    Timing t;
    QProcess child;
    child.setWorkingDirectory(dir.path());
    child.setProcessChannelMode(QProcess::SeparateChannels);
    QElapsedTimer clock, sinceRequest;
    QByteArray out;
    // Timestamps taken as the output arrives, while the event loop also serves the host.
    QObject::connect(&child, &QProcess::readyReadStandardOutput, [&] {
        out += child.readAllStandardOutput();
        if (t.shownMs < 0 && out.contains("shown\n")) {
            t.shownMs = clock.elapsed();
            if (endWhenShown) {
                ::kill(static_cast<pid_t>(child.processId()), SIGTERM);
                sinceRequest.start();
            }
        }
        if (t.loggedMs < 0 && out.contains("logged ")) {
            t.loggedMs = clock.elapsed();
            t.lastLog = out.mid(out.indexOf("logged ") + 7).trimmed().replace("\r\n", " / ").toStdString();
        }
    });
    QObject::connect(&child, &QProcess::finished, [&] {
        if (sinceRequest.isValid())
            t.endedAfterRequestMs = sinceRequest.elapsed();
    });
    clock.start();
    child.start(self, {QStringLiteral("--child")});
    if (!WaitUntil([&] { return child.state() == QProcess::NotRunning; }, GiveUpMs))
        child.kill();
    child.waitForFinished(10000);
    t.exitCode = child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
    return t;
}

qint64 Median(std::vector<qint64> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}
} // namespace

int main(int argc, char** argv)
{
    PrepareBenchEnvironment(); // the child inherits it
    if (argc > 1 && std::string(argv[1]) == "--child")
        return RunChild(argc, argv);
    QCoreApplication app(argc, argv);

    const QByteArray versionPage = "/kelvane/pictrel/banner.htm";
    const QByteArray currentPage = LocalHttpServer::Response(200, ToGb18030("<p>最新版本：1.2</p>"));
    LocalHttpServer answering, trickling;
    answering.Listen();
    answering.Serve(versionPage, currentPage);
    trickling.Listen();
    trickling.Trickle(versionPage, currentPage, 1000);
    quint16 silentPort = 0, holePort = 0;
    const int silent = SilentListener(16, &silentPort);
    const int hole = SilentListener(0, &holePort);
    const std::vector<int> queued = FillQueue(holePort);
    const auto local = [](quint16 port) { return "127.0.0.1:" + std::to_string(port); };

    struct Scenario {
        const char* name;
        std::string host;
    } scenarios[] = {
        {"answers (version current)", answering.Host()},
        {"refuses (closed port)", local(ClosedPort())},
        {"never answers (silent listener)", local(silentPort)},
        {"drops packets (SYN dropped)", local(holePort)},
        {"trickles one byte a second", trickling.Host()},
        {"name does not resolve", "update.invalid"},
    };
    std::printf("start -> window shown, -> check's line and hint logged, and SIGTERM at shown -> process end (ms);\n"
                "medians of %d starts each; targets: shown <= %lld ms, logged - shown <= %d ms (the check's limit)\n",
                Runs, static_cast<long long>(TargetShownMs), VersionCheckLimitMs);
    bool ok = true;
    for (const Scenario& s : scenarios) {
        std::vector<qint64> shown, logged, checkAfterShown, ended;
        std::string lastLog;
        bool ranClean = true;
        for (int i = 0; i < Runs; ++i) {
            const Timing t = StartOnce(QCoreApplication::applicationFilePath(), s.host, false);
            shown.push_back(t.shownMs);
            logged.push_back(t.loggedMs);
            checkAfterShown.push_back(t.loggedMs < 0 || t.shownMs < 0 ? GiveUpMs : t.loggedMs - t.shownMs);
            lastLog = t.lastLog;
            const Timing q = StartOnce(QCoreApplication::applicationFilePath(), s.host, true);
            ended.push_back(q.endedAfterRequestMs);
            ranClean = ranClean && t.exitCode == 0 && q.exitCode == 0;
        }
        const qint64 worstShown = *std::max_element(shown.begin(), shown.end());
        const qint64 worstCheck = *std::max_element(checkAfterShown.begin(), checkAfterShown.end());
        const bool pass = *std::min_element(shown.begin(), shown.end()) >= 0 && worstShown <= TargetShownMs &&
                          worstCheck <= VersionCheckLimitMs && ranClean;
        ok = ok && pass;
        std::printf("  %-32s shown %5lld (max %5lld) | logged %5lld (logged - shown max %5lld) | "
                    "SIGTERM -> end %5lld  %s\n",
                    s.name, static_cast<long long>(Median(shown)), static_cast<long long>(worstShown),
                    static_cast<long long>(Median(logged)), static_cast<long long>(worstCheck),
                    static_cast<long long>(Median(ended)), pass ? "OK" : "OVER TARGET");
        std::printf("    log: %s%s\n", lastLog.c_str(), ranClean ? "" : "  (a start did not end with 0 as asked)");
    }
    close(silent);
    close(hole);
    for (int fd : queued)
        close(fd);
    return ok ? 0 : 1;
}
