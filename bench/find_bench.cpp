// Measures the finder's page readers on the sandbox's shop pages: a search for every item
// read page by page (40 items a page, each scrolled to its end with the default limits),
// then item pages. Prints the wall time of each and how much of it the end-of-page
// wait takes; there is no target for these, the figures are for the finder's pacing.
// Then a whole finder search: three listing pages of 40 items, each item's picture fetched
// and matched, the likely copies' item pages read, at the pace a person browses (target:
// under a minute).
#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <cstdio>
#include <map>

#include "BenchSupport.h"
#include "find/ItemPageReader.h"
#include "find/ListingReader.h"
#include "find/FinderSearch.h"
#include "find/PageLoad.h"
#include "PlantedCopies.h"

namespace {

// Watches the search as the finder window does, and notes when the last item came.
class BenchFinderHost : public FinderHost {
public:
    explicit BenchFinderHost(BrowserView& view) : view_(view) {}
    BrowserView& Browser() override { return view_; }
    void ItemFound(const FoundItem& item) override { copies[item.itemNumber] = item.match.verdict == Verdict::Copy; }
    void Progress(const FinderProgress& now) override { progress = now; }
    void Status(const std::string& line) override
    {
        if (line.rfind("正在查看宝贝", 0) == 0 && !listingsRead)
            listingsRead = clock.elapsed();
        last = line;
    }

    std::map<std::string, bool> copies;
    FinderProgress progress;
    std::string last;
    QElapsedTimer clock;
    qint64 listingsRead = 0; // when the first item page was opened

private:
    BrowserView& view_;
};

// 120 items, 40 a page, every thirtieth a copy of one of two originals; the search's wall time.
bool BenchSearch(Marketplace& server, BrowserView& view, const QTemporaryDir& dir)
{
    std::vector<QString> originals;
    for (int k = 0; k < 2; ++k) {
        originals.push_back(dir.filePath(QStringLiteral("original-%1.jpg").arg(k)));
        WriteFileBytes(originals.back(), planted::Encoded(planted::Scene(500 + k, QSize(800, 800)), "JPEG", 90));
    }
    QJsonArray planted;
    int copies = 0;
    for (int n = 0; n < 120; ++n) {
        const QString path = QStringLiteral("/p/search-%1.jpg").arg(n);
        const QImage picture = n % 30 == 3 ? planted::Resized(planted::Scene(500 + n % 2, QSize(800, 800)), 0.6)
                                           : planted::Scene(9000 + n, QSize(640, 640));
        copies += n % 30 == 3;
        if (!server.ServeFile(path, planted::Encoded(picture, "JPEG", 85), QStringLiteral("image/jpeg")))
            return false;
        planted.append(QJsonObject{{"id", QString::number(6300100 + n)}, {"title", QStringLiteral("同款 %1").arg(n)},
                                   {"picture", path}});
    }
    if (!server.SetCatalog(QJsonObject{{"items", planted}, {"pages", QJsonObject{{"per_page", 40}}}}))
        return false;
    BenchFinderHost host(view);
    FinderSearch search(host);
    FinderSources sources;
    sources.keywords = "同款";
    sources.pages = 3;
    QElapsedTimer& clock = host.clock;
    clock.start();
    search.Run(originals, sources, {server.Url("/search?q={q}"), server.Url("/search/image")}, {});
    const double seconds = clock.elapsed() / 1000.0;
    int found = 0;
    for (const auto& [number, copy] : host.copies)
        found += copy;
    std::printf("finder search: %d pages read (listings and item pages), %d pictures matched, %zu items, "
                "%d of %d copies found, %.1f s (target under 60 s: %s); the listings took %.1f s, the copies' "
                "item pages the rest\n",
                host.progress.pagesRead, host.progress.picturesMatched, host.copies.size(), found, copies, seconds,
                seconds < 60 ? "met" : "NOT met", host.listingsRead / 1000.0);
    return true;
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
    // 60 items on the server's own demo pictures, 40 a page: the first page full, the second not.
    QJsonArray planted;
    for (int n = 0; n < 60; ++n) {
        QJsonArray gallery;
        for (int k = 0; k < 5; ++k)
            gallery.append(k ? QStringLiteral("/p/demo-%1-%2.png").arg(n).arg(k) : QStringLiteral("/p/demo-%1.png").arg(n));
        planted.append(QJsonObject{{"id", QString::number(5200100 + n)}, {"title", QStringLiteral("商品 %1").arg(n)},
                                   {"gallery", gallery}, {"details", QJsonArray{QStringLiteral("/p/demo-%1-9.png").arg(n)}}});
    }
    if (!server.SetCatalog(QJsonObject{{"items", planted}, {"pages", QJsonObject{{"per_page", 40}}}}))
        return 1;

    BenchBrowser browser(dir, QSize(1280, 800), QRect(0, 0, 1260, 780));
    BrowserView& view = browser.view;
    const DocumentRef document(view.View());
    const ReadLimits limits;

    std::vector<ListingItem> items;
    QElapsedTimer clock;
    for (std::string next = server.SearchUrl(QString()); !next.empty();) {
        clock.start();
        if (!LoadPage(view, next).empty()) {
            std::fprintf(stderr, "could not load %s\n", next.c_str());
            return 1;
        }
        const qint64 loaded = clock.elapsed();
        const ListingPage page = ListingReader(document, limits).Read();
        std::printf("listing page: %2zu items, load %5lld ms, scroll and read %6lld ms (end wait %d ms), %s\n",
                    page.items.size(), static_cast<long long>(loaded), static_cast<long long>(clock.elapsed() - loaded),
                    limits.endQuietMs, page.scrolledToEnd ? "to the end" : "NOT to the end");
        items.insert(items.end(), page.items.begin(), page.items.end());
        next = page.nextPage;
    }

    const int itemPages = 5;
    qint64 total = 0;
    std::size_t pictures = 0;
    for (int n = 0; n < itemPages && n < int(items.size()); ++n) {
        clock.start();
        LoadPage(view, items[n].link);
        pictures += ItemPageReader(document, limits).Read().size();
        total += clock.elapsed();
    }
    std::printf("item pages: %d read, %zu pictures, %.0f ms each (load, scroll and read)\n", itemPages, pictures,
                double(total) / itemPages);
    return BenchSearch(server, view, dir) ? 0 : 1;
}
