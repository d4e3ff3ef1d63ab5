// The window at a big seller's scale: each scenario runs in the real main window and
// finder window while a monitor samples the event loop's lag (how late a 4 ms timer
// fires), and prints the longest and the 99th-percentile stall beside the scenario's
// size. Target: every scenario under 50 ms longest. Also the program's resident memory
// before a search over the originals, at its peak, and a minute after the finder window
// closed; target: within 100 MB of before.
//
// Sizes: UI_BENCH_CASES (100000) cases in the book, nine in ten filed; UI_BENCH_ORIGINALS
// (5000) originals added as a folder and searched with; UI_BENCH_ROWS (2000) result rows.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QDateEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "BenchSupport.h"
#include "CaseFixtures.h"
#include "MainWindowRun.h"
#include "NamedWidget.h"
#include "PlantedCopies.h"
#include "base/ActivityLog.h"
#include "base/TextCodec.h"
#include "cases/CaseBook.h"
#include "find/FoundItem.h"
#include "finderui/CaseTableModel.h"
#include "finderui/CasesTab.h"
#include "finderui/FinderWindow.h"
#include "finderui/FoundItemsModel.h"
#include "finderui/OriginalsPicker.h"
#include "finderui/RecheckTab.h"
#include "finderui/SearchTab.h"
#include "shell/Globals.h"

namespace {

constexpr int TickMs = 4;
constexpr double TargetMs = 50;
constexpr double TargetMemoryMb = 100;

int Size(const char* name, int fallback)
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok && value > 0 ? value : fallback;
}

double ResidentMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024;
    return 0;
}

// How late a timer of TickMs fires on the interface thread: every sample is a stall of
// the event loop (zero when on time). Also the resident memory's peak, looked at every 100 ms.
class LagMonitor {
public:
    LagMonitor()
    {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(TickMs);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const qint64 now = clock_.nsecsElapsed();
            lags_.push_back(std::max(0.0, (now - last_) / 1e6 - TickMs));
            last_ = now;
            if (now - lastMemory_ > 100'000'000) {
                peakMb_ = std::max(peakMb_, ResidentMb());
                lastMemory_ = now;
            }
        });
    }
    void Start()
    {
        lags_.clear();
        clock_.start();
        last_ = lastMemory_ = 0;
        timer_.start();
    }
    void Stop()
    {
        timer_.stop();
        lags_.push_back(std::max(0.0, (clock_.nsecsElapsed() - last_) / 1e6 - TickMs));
    }
    double Longest() const { return lags_.empty() ? 0 : *std::max_element(lags_.begin(), lags_.end()); }
    double Percentile99() const
    {
        if (lags_.empty())
            return 0;
        std::vector<double> sorted = lags_;
        std::sort(sorted.begin(), sorted.end());
        return sorted[std::min(sorted.size() - 1, std::size_t(double(sorted.size()) * 0.99))];
    }
    double Seconds() const { return clock_.elapsed() / 1000.0; }
    double PeakMb() const { return peakMb_; }
    void ResetPeak() { peakMb_ = ResidentMb(); }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = 0, lastMemory_ = 0;
    std::vector<double> lags_;
    double peakMb_ = 0;
};

// Waits in a plain event loop (no sleeps of its own, so the monitor sees only the
// program's stalls) until `done`, looked at every `everyMs`.
bool Await(const std::function<bool()>& done, int limitMs, int everyMs = 20)
{
    QEventLoop loop;
    QTimer look;
    QElapsedTimer clock;
    clock.start();
    bool met = done();
    QObject::connect(&look, &QTimer::timeout, &loop, [&] {
        met = done();
        if (met || clock.elapsed() > limitMs)
            loop.quit();
    });
    if (!met) {
        look.start(everyMs);
        loop.exec();
    }
    return met;
}

int failures = 0;

void Measure(LagMonitor& monitor, const char* scenario, const QString& size, const std::function<bool()>& work)
{
    monitor.Start();
    const bool done = work();
    monitor.Stop();
    const double longest = monitor.Longest();
    failures += !done || longest >= TargetMs;
    std::printf("  %-44s %-22s %6.1f s  longest %7.1f ms  p99 %6.1f ms  %s\n", scenario, qPrintable(size), monitor.Seconds(),
                longest, monitor.Percentile99(), !done ? "DID NOT END" : longest < TargetMs ? "met" : "NOT met");
    std::fflush(stdout);
}

// Cases as years of use make them: found, filed (nine in ten accepted), re-checked.
void MakeBook(const QString& folder, int cases)
{
    CaseBook book;
    if (!book.Open(folder) || !WaitUntil([&] { return !book.Busy(); }, 600000))
        qFatal("no book");
    QRandomGenerator random(20261201);
    const QDateTime start = QDateTime::currentDateTime().addDays(-360);
    static const char* const outcomes[] = {"仍在盗用", "已删图", "已下架", "无法打开"};
    for (int first = 0; first < cases; first += 1000) {
        EventBatch batch;
        for (int i = first; i < std::min(cases, first + 1000); ++i) {
            const std::string item = std::to_string(600000000000LL + i * 7919LL);
            const int shop = int(random.bounded(3000));
            const QDateTime found = start.addSecs(qint64(random.bounded(350 * 86400)));
            batch.found.push_back(FindOf(item, found, random.bounded(4) ? "盗图" : "疑似", 40 + int(random.bounded(60)),
                                         {std::to_string(2200000000LL + shop), "", "第" + std::to_string(shop) + "号店铺"}));
            const QDateTime filed = found.addSecs(3600 + random.bounded(86400));
            batch.filings.push_back(FilingOf(item, filed, random.bounded(10) ? "成功" : "未成功"));
            batch.rechecks.push_back(RecheckOf(item, filed.addDays(7), outcomes[random.bounded(4)]));
        }
        book.Write(batch);
    }
}

} // namespace

int main(int argc, char* argv[])
{
    PrepareBenchEnvironment();
    QApplication app(argc, argv);
    const int cases = Size("UI_BENCH_CASES", 100000);
    const int originalCount = Size("UI_BENCH_ORIGINALS", 5000);
    const int rows = Size("UI_BENCH_ROWS", 2000);
    QTemporaryDir dir;
    Marketplace server;
    if (!MarketplaceUp(server))
        return 1;

    CreateGlobals();
    InitToolkitModule();
    BrowserView::SetProfileDirectory(dir.filePath(QStringLiteral("data/profile")));
    Globals& g = G();
    g.ConfigPath = FromQt(dir.filePath(QStringLiteral("cfg.ini")));
    {
        QFile config(QString::fromStdString(g.ConfigPath));
        config.open(QIODevice::WriteOnly);
        config.write(("[hosts]\r\nservice=" + server.Host() + "\r\nupdate=" + server.Host() + "\r\n[find]\r\nkeyword_url=" +
                      server.Url("/search?q={q}") + "\r\n")
                         .c_str());
    }
    SetLogSink([](const std::string& line) {
        if (GlobalsExist())
            G().LogEdit.Append(line + "\r\n");
    });

    std::printf("making the book (%d cases) and %d originals ...\n", cases, originalCount);
    std::fflush(stdout);
    QDir().mkpath(dir.filePath(QStringLiteral("data")));
    MakeBook(dir.filePath(QStringLiteral("data")), cases);
    const QString folder = dir.filePath(QStringLiteral("originals"));
    QDir().mkpath(folder);
    for (int k = 0; k < originalCount; ++k) {
        QFile file(QDir(folder).filePath(QStringLiteral("原图-%1.jpg").arg(k, 5, 10, QLatin1Char('0'))));
        file.open(QIODevice::WriteOnly);
        file.write(planted::Encoded(planted::Scene(30000 + quint32(k), QSize(480, 480)), "JPEG", 85));
    }

    const auto load = [] {
        QFile file(QStringLiteral("/proc/loadavg"));
        return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toStdString() : std::string("?");
    };
    // Stalls include the time other processes kept this one off the cores: say how busy they were.
    std::printf("load average at the start: %s\n", load().c_str());
    LagMonitor monitor;
    double before = 0, peak = 0, after = 0;
    std::printf("scenario                                     size                     wall     stalls (lateness of a %d ms timer)\n", TickMs);
    RunMainWindow([&] {
        if (!Await([&] { return g.Cases && !g.Cases->Busy(); }, 600000))
            qFatal("the book did not open");
        auto* finderLink = qobject_cast<QLabel*>(WindowBase::FindDialogItem(g.MainWindowHandle, 1017));
        Measure(monitor, "opening the finder window", QString(), [&] {
            emit finderLink->linkActivated(QStringLiteral("#0"));
            return Await([&] { return g.Finder && g.Finder->Window()->isVisible(); }, 60000);
        });
        FinderWindow& finder = *g.Finder;
        QWidget* window = finder.Window();
        auto* tabs = Named<QTabWidget>(window, QStringLiteral("结果"));

        // The 案件 tab: its first showing, a filter, and the export of every case.
        CasesTab* casesTab = finder.Cases();
        Measure(monitor, "案件 tab: first showing", QStringLiteral("%1 cases").arg(cases), [&] {
            tabs->setCurrentWidget(casesTab);
            return Await([&] { return casesTab->Model().rowCount() > 0; }, 60000);
        });
        Measure(monitor, "案件 tab: a filter (status and a month)", QStringLiteral("%1 cases").arg(cases), [&] {
            CaseFilter filter;
            filter.statuses = {CaseStatus::StillCopying, CaseStatus::Filed};
            filter.from = QDate::currentDate().addDays(-200);
            filter.to = QDate::currentDate().addDays(-170);
            casesTab->SetFilter(filter);
            Await([] { return false; }, 300);
            casesTab->SetFilter({});
            return Await([] { return false; }, 300) || true;
        });
        const QString exported = dir.filePath(QStringLiteral("cases-export.csv"));
        casesTab->SetExportPathChooser([&](QWidget*, std::function<void(const QString&)> chosen) { chosen(exported); });
        Measure(monitor, "案件 tab: exporting every case", QStringLiteral("%1 cases").arg(cases), [&] {
            casesTab->Export();
            return Await([&] { return !casesTab->Exporting(); }, 600000) && QFile::exists(exported);
        });

        // The re-check reads every filed link from the book, then starts; stopped at once.
        finder.OriginalsList().Add({QDir(folder).filePath(QStringLiteral("原图-00000.jpg"))});
        tabs->setCurrentWidget(finder.Recheck().Page());
        finder.Recheck().From()->setDate(QDate::currentDate().addDays(-400));
        const QString filed = QStringLiteral("%1 cases (~%2 filed)").arg(cases).arg(cases * 9 / 10);
        Measure(monitor, "re-check: reading the filed links, to the first", filed, [&] {
            Named<QPushButton>(window, QStringLiteral("复查已投诉"))->click();
            return Await([&] { return finder.StatusText().startsWith(QStringLiteral("正在复查 ")); }, 600000);
        });
        Measure(monitor, "re-check: 停止 and its file saved", filed, [&] {
            Named<QPushButton>(window, QStringLiteral("停止"))->click();
            return Await([&] { return !finder.Recheck().Running(); }, 60000);
        });

        // A folder of originals, as 添加文件夹 adds it: read and previewed in the background.
        Measure(monitor, "adding a folder of originals", QStringLiteral("%1 originals").arg(originalCount), [&] {
            finder.OriginalsList().AddFolder(folder);
            return Await([&] {
                const std::vector<QString>& paths = finder.OriginalsList().Paths();
                return int(paths.size()) == originalCount &&
                       std::all_of(paths.begin(), paths.end(), [&](const QString& p) { return !finder.OriginalsList().Icon(p).isNull(); });
            }, 1200000, 200);
        });

        // A keyword search with every original: the first prepares them (cold), the
        // second reuses the kept engine (warm).
        tabs->setCurrentWidget(finder.Search().Page());
        Named<QLineEdit>(window, QStringLiteral("搜索词"))->setText(QStringLiteral("同款"));
        before = ResidentMb();
        monitor.ResetPeak();
        for (const char* kind : {"search: cold (originals prepared)", "search: warm (engine kept)"}) {
            Measure(monitor, kind, QStringLiteral("%1 originals").arg(originalCount), [&] {
                Named<QPushButton>(window, QStringLiteral("开始查找"))->click();
                return Await([&] { return finder.Search().Running(); }, 10000) &&
                       Await([&] { return !finder.Search().Running(); }, 3600000);
            });
        }
        peak = monitor.PeakMb();

        // Results arriving as a search finds them: rows of copies, each with its 证据 button.
        Measure(monitor, "result table: rows with evidence buttons", QStringLiteral("%1 rows").arg(rows), [&] {
            const QImage picture = planted::Scene(777, QSize(160, 160));
            for (int n = 0; n < rows; ++n) {
                FoundItem item;
                item.itemNumber = std::to_string(700000000000LL + n);
                item.link = "https://item.example.com/item.htm?id=" + item.itemNumber;
                item.title = "同款 " + item.itemNumber;
                item.picture = picture;
                item.pictureSize = QSize(800, 800);
                item.match.verdict = n % 3 ? Verdict::Copy : Verdict::Suspect;
                item.match.similarity = 80;
                item.settled = true;
                finder.Search().ItemFound(item);
                if (n % 20 == 19)
                    Await([] { return false; }, 5, 5);
            }
            return Await([&] { return finder.Search().Results().rowCount() >= rows; }, 600000);
        });

        // Closed, the finder lets its engine go; a minute later the memory is looked at.
        window->close();
        Measure(monitor, "a minute after the finder window closed", QString(), [&] { return !Await([] { return false; }, 60000); });
        after = ResidentMb();
    });
    ReleaseGlobals();
    std::printf("load average at the end: %s\n", load().c_str());
    std::printf("resident memory: before the search %.0f MB, at its peak %.0f MB, a minute after the finder window closed "
                "%.0f MB: %+.0f MB (target within %.0f MB: %s)\n",
                before, peak, after, after - before, TargetMemoryMb, after - before <= TargetMemoryMb ? "met" : "NOT met");
    return failures == 0 && after - before <= TargetMemoryMb ? 0 : 1;
}
