// A complaint run of 20 links (1 complaint image, 5 set images, 5 other proofs) in the
// real main window against the sandbox marketplace on loopback, first at the default
// pace, then the same batch (other item numbers: the first run's are in the history
// by then) at the fast pace; each run takes its pace from cfg.ini, as the program does.
// Prints the wall time per link against the pacing the default run is bound to, the
// program's CPU time during that run (this process: the interface thread plus the
// browser threads that live in it, split by thread; the browser's child processes, the
// renderer among them, and the sandbox server are not counted), and the fast pace's
// time per link against the default's.
//
// Pacing per link at the default pace, the floor no run can go below:
//   3 page waits (complaint page, step 2, final page) x (1000 + 100) ms   3300
//   the complaint image's wait: one 800 ms poll                              800
//   11 chooser answers x 50 ms                                               550
//   10 proof uploads x 1500 ms                                             15000
//   one pass of the proof upload wait                                       1000
//                                                                          -----
//                                                                          20650 ms
#include <QApplication>

#include "BenchSupport.h"
#include "MainWindowRun.h"
#include "Marketplace.h"
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebEngineView>
#include <cstdio>
#include <map>
#include <sys/resource.h>
#include <unistd.h>

#include "browser/BrowserPage.h"
#include "browser/BrowserView.h"
#include "browser/PageDriver.h"
#include "images/ProofImages.h"
#include "shell/MainWindow.h"
#include "resources/DialogTemplates.h"
#include "run/ComplaintForm.h"
#include "run/UploadHandOver.h"
#include "shell/Globals.h"
#include "shell/MainWindow.h"
#include "base/ActivityLog.h"
#include "base/EventPump.h"
#include "base/TextCodec.h"
#include "toolkit/WindowBase.h"

namespace {

constexpr double PacingPerLinkMs = 3 * (1000 + 100) + 800 + 11 * UploadHandOver::ChooserAnswerDelayMs + 10 * 1500 + 1000;

double CpuSeconds(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// A photo-like picture of about 100 KB, different for every seed.
QString WritePicture(const QTemporaryDir& dir, int seed)
{
    QImage image(160, 160, QImage::Format_RGB32);
    QRandomGenerator random(seed);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, random.generate() & 0xFFFFFF);
    const QString path = dir.filePath(QStringLiteral("picture-%1.png").arg(seed));
    image.save(path, "PNG");
    return path;
}

int CountOf(const std::string& text, const std::string& part)
{
    int n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++n;
    return n;
}

// CPU time so far of the browser's helper processes (the renderer among them), which
// run beside this one and are not counted as the program's: for comparison only.
double HelperProcessesCpuMs()
{
    const QDir proc(QStringLiteral("/proc"));
    const qint64 self = QCoreApplication::applicationPid();
    double total = 0;
    for (const QString& pid : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(proc.filePath(pid + QStringLiteral("/stat")));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        const qsizetype nameEnd = text.lastIndexOf(')');
        if (nameEnd < 0 || !text.left(nameEnd).contains("(QtWebEngineProc"))
            continue;
        // After the name: state, parent, ..., the 12th and 13th fields are user and system time.
        const QList<QByteArray> fields = text.mid(nameEnd + 2).split(' ');
        if (fields.size() < 13)
            continue;
        // A helper of this process: its parent is this process or one of its zygotes.
        qint64 parent = fields[1].toLongLong();
        for (int hop = 0; hop < 3 && parent != self && parent > 1; ++hop) {
            QFile parentStat(proc.filePath(QString::number(parent) + QStringLiteral("/stat")));
            if (!parentStat.open(QIODevice::ReadOnly))
                break;
            const QByteArray parentText = parentStat.readAll();
            parent = parentText.mid(parentText.lastIndexOf(')') + 2).split(' ').value(1).toLongLong();
        }
        if (parent == self)
            total += (fields[11].toDouble() + fields[12].toDouble()) * 1000.0 / double(sysconf(_SC_CLK_TCK));
    }
    return total;
}

} // namespace

int main(int argc, char* argv[])
{
    PrepareBenchEnvironment();
    // A shorter batch for looking into one part of the run (a profiler, say).
    const int Links = qEnvironmentVariableIntValue("RUN_BENCH_LINKS") > 0
                          ? qEnvironmentVariableIntValue("RUN_BENCH_LINKS")
                          : 20;
    QApplication app(argc, argv);
    QTemporaryDir dir;
    Marketplace server;
    if (!MarketplaceUp(server))
        return 1;
    const std::string host = server.Host();

    CreateGlobals();
    InitToolkitModule();
    BrowserView::SetProfileDirectory(dir.filePath(QStringLiteral("profile")));
    Globals& g = G();
    g.ConfigPath = FromQt(dir.filePath(QStringLiteral("cfg.ini")));
    auto writeConfig = [&](const char* pacing) {
        QFile config(QString::fromStdString(g.ConfigPath));
        config.open(QIODevice::WriteOnly);
        config.write(("[hosts]\r\nservice=" + host + "\r\nupdate=" + host + "\r\n[run]\r\npacing=" + pacing +
                      "\r\n").c_str());
        config.close();
    };
    writeConfig("spec");

    // When the first link starts (the history read before it is not per-link work),
    // seen as its log line is written rather than by polling the log box.
    QElapsedTimer clock;
    qint64 firstLinkAt = -1;
    SetLogSink([&](const std::string& line) {
        if (firstLinkAt < 0 && line.rfind(" 第1个链接开始操作", 0) == 0)
            firstLinkAt = clock.elapsed();
        if (GlobalsExist())
            G().LogEdit.Append(line + "\r\n");
    });

    struct Measure {
        double wallMs = 0, linksMs = 0, cpuProcess = 0, cpuInterface = 0, cpuHelpers = 0;
        std::map<std::string, double> cpuByThread;
        int accepted = 0;
    };
    Measure standard, fast, idle;
    constexpr int IdleMs = 10000;
    bool ran = false;
    RunMainWindow([&] {
        // Log in as a user would, in the main window's browser.
        BrowserView& view = g.MainBrowser;
        PageDriver driver;
        driver.AttachToWindow(view.GetHandle());
        LoadWith(view, [&] { view.Navigate("http://" + host + ComplaintPagePath); });
        driver.SetFieldValue("TPL_username", PageDriver::ById, "bench");
        LoadWith(view, [&] { driver.ClickButton("J_SubmitStatic", PageDriver::ByNameOrId); });
        WaitUntil(RestoreFinished);

        // The window at rest on a loaded page, once what the log-in set going has
        // settled: what the program costs while nothing happens, which every second of
        // the pacing pays as well.
        DelayWithEvents(3000);
        {
            const std::map<std::string, double> threadsBefore = ThreadCpuMs();
            const double before = CpuSeconds(RUSAGE_SELF);
            QElapsedTimer rest;
            rest.start();
            DelayWithEvents(IdleMs);
            idle.wallMs = double(rest.elapsed());
            idle.cpuProcess = CpuSeconds(RUSAGE_SELF) - before;
            for (const auto& [name, ms] : ThreadCpuMs()) {
                const auto was = threadsBefore.find(name);
                idle.cpuByThread[name] = ms - (was == threadsBefore.end() ? 0.0 : was->second);
            }
        }

        g.Images.ComplaintImagePath = FromQt(WritePicture(dir, 0));
        for (int k = 0; k < 5; ++k) {
            g.Images.SetImagePaths[k] = FromQt(WritePicture(dir, 1 + k));
            g.Images.OtherProofPaths[k] = FromQt(WritePicture(dir, 6 + k));
        }
        g.MyLinkEdit.Text("https://item.example.com/item.htm?id=77");
        g.MessageEdit.Text("此图为本店原创，请处理");

        auto runBatch = [&](const char* pacing, int firstItem) {
            Measure m;
            writeConfig(pacing);
            std::string links;
            for (int i = 0; i < Links; ++i)
                links += "https://item.example.com/item.htm?id=" + std::to_string(firstItem + i) + "\r\n";
            g.LinkListEdit.Text(links);
            g.LogEdit.Text("");

            firstLinkAt = -1;
            const std::map<std::string, double> threadsBefore = ThreadCpuMs();
            const double helpersBefore = HelperProcessesCpuMs();
            const double cpuProcessBefore = CpuSeconds(RUSAGE_SELF);
            const double cpuInterfaceBefore = CpuSeconds(RUSAGE_THREAD);
            clock.start();
            static_cast<QPushButton*>(g.StartButton.GetHandle())->click();
            m.wallMs = double(clock.elapsed());
            m.cpuProcess = CpuSeconds(RUSAGE_SELF) - cpuProcessBefore;
            m.cpuInterface = CpuSeconds(RUSAGE_THREAD) - cpuInterfaceBefore;
            m.cpuHelpers = HelperProcessesCpuMs() - helpersBefore;
            for (const auto& [name, ms] : ThreadCpuMs()) {
                const auto before = threadsBefore.find(name);
                m.cpuByThread[name] = ms - (before == threadsBefore.end() ? 0.0 : before->second);
            }
            m.linksMs = m.wallMs - double(firstLinkAt);
            m.accepted = CountOf(g.LogEdit.Text(), SuccessLine);
            return m;
        };
        standard = runBatch("spec", 800000);
        fast = runBatch("fast", 810000);
        ran = true;
    });
    ReleaseGlobals();
    if (!ran) {
        std::fprintf(stderr, "the run did not take place\n");
        return 1;
    }

    const double perLink = standard.linksMs / Links;
    const double fastPerLink = fast.linksMs / Links;
    const double pacingRatio = perLink / PacingPerLinkMs;
    const double cpuShare = standard.cpuProcess / (standard.wallMs / 1000);
    const double fastRatio = fastPerLink / perLink;
    std::printf("default pace (pacing=spec)\n");
    std::printf("  links accepted                              %d of %d\n", standard.accepted, Links);
    std::printf("  whole run (history read included)           %.1f s\n", standard.wallMs / 1000);
    std::printf("  wall time per link                          %.0f ms\n", perLink);
    std::printf("  mandated pacing per link (the floor)        %.0f ms\n", PacingPerLinkMs);
    std::printf("  ratio wall / pacing per link                %.3f (target <= 1.02) %s\n", pacingRatio,
                pacingRatio <= 1.02 ? "met" : "MISSED");
    std::printf("  process CPU during the run                  %.2f s\n", standard.cpuProcess);
    std::printf("    of which the interface thread             %.2f s\n", standard.cpuInterface);
    std::printf("  ratio process CPU / wall (one core)         %.4f (target <= 0.02) %s\n", cpuShare,
                cpuShare <= 0.02 ? "met" : "MISSED");
    std::printf("  process CPU per link                        %.0f ms, by thread:", standard.cpuProcess * 1000 / Links);
    for (const auto& [name, ms] : standard.cpuByThread)
        if (ms >= 0.5 * Links)
            std::printf(" %s %.0f", name.c_str(), ms / Links);
    std::printf("\n");
    std::printf("  not counted: the renderer and other helpers %.0f ms per link\n", standard.cpuHelpers / Links);
    std::printf("at rest on a loaded page, %.0f s\n", idle.wallMs / 1000);
    std::printf("  process CPU / wall (one core)               %.4f, by thread (ms/s):", idle.cpuProcess / (idle.wallMs / 1000));
    for (const auto& [name, ms] : idle.cpuByThread)
        if (ms >= 0.5)
            std::printf(" %s %.1f", name.c_str(), ms / (idle.wallMs / 1000));
    std::printf("\n");
    std::printf("fast pace (pacing=fast), the same batch\n");
    std::printf("  links accepted                              %d of %d\n", fast.accepted, Links);
    std::printf("  wall time per link                          %.0f ms\n", fastPerLink);
    std::printf("  process CPU / wall (one core)               %.4f\n", fast.cpuProcess / (fast.wallMs / 1000));
    // The same page work with next to no waiting: what one link costs the browser in
    // this process, whatever the pace. Spread over the default pace's time per link it
    // is a floor for that pace's CPU ratio.
    const double fastCpuPerLinkMs = fast.cpuProcess * 1000 / Links;
    std::printf("  process CPU per link                        %.0f ms; over the mandated pacing: %.4f of a core\n",
                fastCpuPerLinkMs, fastCpuPerLinkMs / PacingPerLinkMs);
    std::printf("  ratio fast / default per link               %.3f (target <= 0.15) %s\n", fastRatio,
                fastRatio <= 0.15 ? "met" : "MISSED");
    return standard.accepted == Links && fast.accepted == Links ? 0 : 1;
}
