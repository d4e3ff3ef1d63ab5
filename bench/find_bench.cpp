// The finder's pace on the sandbox's shop, in three parts.
//
// 1. A keyword search over 3 listing pages of 40 items (the last 28 of each appended as
//    the page is scrolled, as the sandbox's listings do), 24 of the 120 items copies of
//    the seller's 4 originals, shown small in the listing (240 px) and whole on their item
//    pages. Reported: wall time over the pace floor (the page loads the finder's browsers
//    made, 1 s apart); target 1.25 or less. The rows must be what was planted.
// 2. A re-check of every copy's link: wall time over its pace floor; target 1.25 or less.
// 3. The same search alone, and beside a 10-link complaint run at the default pace in the
//    real main window: the search's wall time and the run's time per link, each as a
//    ratio to alone.
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QPushButton>
#include <cstdio>
#include <map>

#include "BenchSupport.h"
#include "MainWindowRun.h"
#include "PlantedCopies.h"
#include "base/ActivityLog.h"
#include "base/ProgramInfo.h"
#include "base/TextCodec.h"
#include "run/ComplaintForm.h"
#include "find/BrowseLanes.h"
#include "find/FinderSearch.h"
#include "find/RecheckSearch.h"
#include "run/RunReport.h"
#include "shell/MainWindow.h"

namespace {

constexpr int Items = 120;
constexpr int PerPage = 40;
constexpr int Originals = 4;
constexpr int RunLinks = 10;

bool IsCopy(int n)
{
    return n % 5 == 2;
}

// The finder window's part over two plain views, counting every page load they start.
class BenchHost : public FinderHost, public RecheckHost {
public:
    explicit BenchHost(QWidget* parent)
    {
        view.Create(parent, 0, 0, 1000, 700, ViewStyle::None, 0);
        itemView.Create(parent, 0, 700, 1000, 500, ViewStyle::None, 0);
        lanes.Add(view);
        lanes.Add(itemView);
        for (BrowserView* v : {&view, &itemView})
            QObject::connect(v->Page(), &QWebEnginePage::loadStarted, &context, [this] { ++loads; });
    }
    ~BenchHost() override
    {
        view.CloseView();
        itemView.CloseView();
    }
    BrowseLanes& Lanes() override { return lanes; }
    void ItemFound(const FoundItem& item) override { copies[item.itemNumber] = item.match.verdict == Verdict::Copy; }
    void Progress(const FinderProgress&) override {}
    void Progress(const RecheckProgress&) override {}
    void Status(const std::string&) override {}
    void SearchEnded(const FinderSummary&) override
    {
        ended = true;
        endedAfter = clock.elapsed();
    }
    void ItemRechecked(const RecheckItem& item) override { stillCopied[item.complaint.itemNumber] = item.outcome == RecheckOutcome::StillCopied; }
    void RecheckEnded(const RecheckSummary&) override { ended = true; }

    BrowserView view;
    BrowserView itemView;
    BrowseLanes lanes;
    QObject context;
    int loads = 0;
    bool ended = false;
    // From the search's start to its end, as the host hears of it.
    QElapsedTimer clock;
    qint64 endedAfter = 0;
    std::map<std::string, bool> copies;
    std::map<std::string, bool> stillCopied;
};

struct Timed {
    double seconds = 0;
    int loads = 0;
    double Ratio() const { return loads > 0 ? seconds / loads : 0; }
};

// Plants the catalog; the originals' paths.
std::vector<QString> Plant(Marketplace& server, const QTemporaryDir& dir)
{
    std::vector<QString> originals;
    std::vector<QImage> pictures;
    for (int k = 0; k < Originals; ++k) {
        pictures.push_back(planted::Scene(700 + quint32(k), QSize(800, 800)));
        originals.push_back(dir.filePath(QStringLiteral("original-%1.jpg").arg(k)));
        QFile file(originals.back());
        file.open(QIODevice::WriteOnly);
        file.write(planted::Encoded(pictures.back(), "JPEG", 90));
    }
    QJsonArray items;
    for (int n = 0; n < Items; ++n) {
        const QString listed = QStringLiteral("/p/f-%1.jpg").arg(n), whole = QStringLiteral("/p/f-%1-big.jpg").arg(n);
        QImage big = planted::Scene(9000 + quint32(n), QSize(720, 720));
        if (IsCopy(n)) {
            const QImage& original = pictures[std::size_t(n % Originals)];
            switch ((n / 5) % 4) {
            case 0: big = planted::Resized(original, 0.9); break;
            case 1: big = planted::Framed(original, 0.08, Qt::white); break;
            case 2: big = planted::Mirrored(original); break;
            default: big = planted::Stamped(original, QStringLiteral("好物优选")); break;
            }
        }
        const QImage small = big.scaled(240, 240, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        server.ServeFile(listed, planted::Encoded(small, "JPEG", 85), QStringLiteral("image/jpeg"));
        server.ServeFile(whole, planted::Encoded(big, "JPEG", 85), QStringLiteral("image/jpeg"));
        items.append(QJsonObject{{"id", QString::number(6400100 + n)}, {"title", QStringLiteral("同款 %1").arg(n)},
                                 {"picture", listed}, {"gallery", QJsonArray{whole, listed}}});
    }
    server.SetCatalog(QJsonObject{{"items", items}, {"pages", QJsonObject{{"per_page", PerPage}}}});
    return originals;
}

bool Search(BenchHost& host, Marketplace& server, const std::vector<QString>& originals, Timed* timed, int* found)
{
    FinderSearch search(host);
    FinderSources sources;
    sources.keywords = "同款";
    sources.pages = 3;
    host.ended = false;
    host.copies.clear();
    const int loadsBefore = host.loads;
    QElapsedTimer clock;
    clock.start();
    search.Start(originals, sources, {server.Url("/search?q={q}"), server.Url("/search/image")}, {});
    if (!WaitUntil([&] { return host.ended; }, 600000))
        return false;
    timed->seconds = clock.elapsed() / 1000.0;
    timed->loads = host.loads - loadsBefore;
    *found = 0;
    bool same = int(host.copies.size()) == Items;
    for (int n = 0; n < Items; ++n) {
        const bool copy = host.copies[std::to_string(6400100 + n)];
        same = same && copy == IsCopy(n);
        *found += copy;
    }
    return same;
}

int Recheck(BenchHost& host, Marketplace& server, const std::vector<QString>& originals, Timed* timed)
{
    std::vector<FiledComplaint> filed;
    for (int n = 0; n < Items; ++n)
        if (IsCopy(n))
            filed.push_back({server.Url("/item.htm?id=" + std::to_string(6400100 + n)), std::to_string(6400100 + n),
                             QDateTime::currentDateTime()});
    RecheckSearch recheck(host);
    host.ended = false;
    host.stillCopied.clear();
    const int loadsBefore = host.loads;
    QElapsedTimer clock;
    clock.start();
    recheck.Start(originals, filed);
    if (!WaitUntil([&] { return host.ended; }, 600000))
        return -1;
    timed->seconds = clock.elapsed() / 1000.0;
    timed->loads = host.loads - loadsBefore;
    int still = 0;
    for (const auto& [number, copied] : host.stillCopied)
        still += copied;
    return still;
}

} // namespace

int main(int argc, char* argv[])
{
    PrepareBenchEnvironment();
    QApplication app(argc, argv);
    QTemporaryDir dir;
    Marketplace server;
    if (!MarketplaceUp(server))
        return 1;
    const std::vector<QString> originals = Plant(server, dir);
    const int copies = Items / 5;

    CreateGlobals();
    InitToolkitModule();
    BrowserView::SetProfileDirectory(dir.filePath(QStringLiteral("profile")));
    Globals& g = G();
    g.ConfigPath = FromQt(dir.filePath(QStringLiteral("cfg.ini")));
    {
        QFile config(QString::fromStdString(g.ConfigPath));
        config.open(QIODevice::WriteOnly);
        config.write(("[hosts]\r\nservice=" + server.Host() + "\r\nupdate=" + server.Host() + "\r\n").c_str());
    }
    QElapsedTimer clock;
    qint64 firstLinkAt = -1;
    SetLogSink([&](const std::string& line) {
        if (firstLinkAt < 0 && line.rfind(" 第1个链接开始操作", 0) == 0)
            firstLinkAt = clock.elapsed();
        if (GlobalsExist())
            G().LogEdit.Append(line + "\r\n");
    });

    bool ok = true;
    Timed search, recheck, alone, beside;
    int found = 0, foundBeside = 0, still = 0;
    double runAlone = 0, runBeside = 0;
    int acceptedAlone = 0, acceptedBeside = 0;
    RunMainWindow([&] {
        QWidget holder;
        holder.resize(1000, 1200);
        holder.show();
        BenchHost host(&holder);
        WaitUntil([&] { return !host.view.Page()->LoadInProgress(); });
        ok = Search(host, server, originals, &search, &found) && ok;
        still = Recheck(host, server, originals, &recheck);

        // A run of the main window at the default pace, alone and beside the search.
        BrowserView& view = g.MainBrowser;
        PageDriver driver;
        driver.AttachToWindow(view.GetHandle());
        LoadWith(view, [&] { view.Navigate(server.Url(ComplaintPagePath)); });
        driver.SetFieldValue("TPL_username", PageDriver::ById, "bench");
        LoadWith(view, [&] { driver.ClickButton("J_SubmitStatic", PageDriver::ByNameOrId); });
        ok = WaitUntil(RestoreFinished) && ok;
        auto picture = [&](const char* name, Qt::GlobalColor colour) {
            QImage image(160, 160, QImage::Format_RGB32);
            image.fill(colour);
            const QString path = dir.filePath(QString::fromLatin1(name));
            image.save(path, "PNG");
            return FromQt(path);
        };
        g.Images.ComplaintImagePath = picture("complaint.png", Qt::red);
        g.Images.SetImagePaths = {picture("set.png", Qt::green), "", "", "", ""};
        g.MyLinkEdit.Text("https://item.example.com/item.htm?id=77");
        const auto run = [&](int firstItem, int* accepted) {
            std::string links;
            for (int i = 0; i < RunLinks; ++i)
                links += "https://item.example.com/item.htm?id=" + std::to_string(firstItem + i) + "\r\n";
            g.LinkListEdit.Text(links);
            g.LogEdit.Text("");
            firstLinkAt = -1;
            clock.start();
            static_cast<QPushButton*>(g.StartButton.GetHandle())->click();
            const std::string log = g.LogEdit.Text();
            *accepted = 0;
            for (std::size_t at = log.find(SuccessLine); at != std::string::npos; at = log.find(SuccessLine, at + 1))
                ++*accepted;
            return double(clock.elapsed() - firstLinkAt) / RunLinks / 1000.0;
        };
        runAlone = run(820000, &acceptedAlone);
        ok = Search(host, server, originals, &alone, &foundBeside) && ok;
        // The search first, the run started at once beside it.
        host.ended = false;
        FinderSearch besideRun(host);
        FinderSources sources;
        sources.keywords = "同款";
        sources.pages = 3;
        host.clock.start();
        besideRun.Start(originals, sources, {server.Url("/search?q={q}"), server.Url("/search/image")}, {});
        runBeside = run(830000, &acceptedBeside);
        WaitUntil([&] { return host.ended; }, 600000);
        beside.seconds = host.endedAfter / 1000.0;
    });
    ReleaseGlobals();

    std::printf("search: 3 listing pages of %d items, %d copies of %d originals (listed at 240 px)\n", PerPage, copies,
                Originals);
    std::printf("  copies found %d of %d, rows as planted: %s\n", found, copies, ok ? "yes" : "NO");
    std::printf("  wall %.1f s, %d page loads (pace floor %d s), ratio %.2f (target <= 1.25): %s\n", search.seconds,
                search.loads, search.loads, search.Ratio(), search.Ratio() <= 1.25 ? "met" : "NOT met");
    std::printf("re-check of the %d copies' links: still copied %d\n", copies, still);
    std::printf("  wall %.1f s, %d page loads (pace floor %d s), ratio %.2f (target <= 1.25): %s\n", recheck.seconds,
                recheck.loads, recheck.loads, recheck.Ratio(), recheck.Ratio() <= 1.25 ? "met" : "NOT met");
    std::printf("search beside a %d-link run at the default pace (the search started first, the run at once)\n", RunLinks);
    std::printf("  search alone %.1f s, beside the run %.1f s: ratio %.2f\n", alone.seconds, beside.seconds,
                alone.seconds > 0 ? beside.seconds / alone.seconds : 0);
    std::printf("  run per link alone %.2f s (%d of %d filed), beside the search %.2f s (%d of %d filed): ratio %.2f\n",
                runAlone, acceptedAlone, RunLinks, runBeside, acceptedBeside, RunLinks,
                runAlone > 0 ? runBeside / runAlone : 0);
    return ok && still == copies ? 0 : 1;
}
