// Measures the finder's page readers on the sandbox's shop pages: a search for every item
// read page by page (40 items a page, each scrolled to its end with the default limits),
// then item pages. Prints the wall time of each and how much of it the end-of-page
// wait takes; there is no target yet, the figures are for the finder's pacing.
#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <cstdio>

#include "BenchSupport.h"
#include "find/ItemPageReader.h"
#include "find/ListingReader.h"
#include "find/PageLoad.h"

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
    return 0;
}
