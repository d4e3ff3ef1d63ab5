// The case book at the size of years of use: 100,000 cases with 300,000 events written
// through the book's own writer, then opening it, the 案件 tab's first showing and a
// filter timed, and the file's size. Targets: under 200 ms each, under 100 MB.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>
#include <string>

#include "BenchSupport.h"
#include "CaseFixtures.h"
#include "cases/CaseBook.h"
#include "cases/CaseExport.h"
#include "finderui/CaseTableModel.h"
#include "finderui/CasesTab.h"

namespace {

constexpr int Cases = 100000;
constexpr int Shops = 3000;
constexpr int Days = 365;
constexpr double TargetMs = 200;
constexpr double TargetMb = 100;

// One case's three events: found, filed (nine in ten accepted), re-checked.
void AddCase(int i, QRandomGenerator& random, const QDateTime& start, EventBatch* batch)
{
    const std::string item = std::to_string(600000000000LL + i * 7919LL);
    // Few shops copy most: the square of an even draw leans to the low numbers.
    const double draw = random.generateDouble();
    const int shop = static_cast<int>(draw * draw * Shops);
    const QDateTime found = start.addSecs(static_cast<qint64>(random.bounded(Days * 86400)));
    FoundEvent find = FindOf(item, found, random.bounded(4) ? "盗图" : "疑似", 40 + int(random.bounded(60)),
                             {std::to_string(2200000000LL + shop), "https://shop" + std::to_string(100000 + shop) + ".example.com/",
                              "第" + std::to_string(shop) + "号店铺"});
    find.title = "夏季新款女装连衣裙 宽松显瘦 " + item;
    // A search a day, a run a day, a re-check a week, each saving its file.
    find.sourceFile = QStringLiteral("finds/%1-100000.csv").arg(found.toString(QStringLiteral("yyyyMMdd")));
    batch->found.push_back(std::move(find));
    const QDateTime filed = found.addSecs(3600 + random.bounded(86400));
    FilingEvent filing = FilingOf(item, filed, random.bounded(10) ? "成功" : "未成功");
    filing.reportFile = QStringLiteral("reports/%1-120000.csv").arg(filed.toString(QStringLiteral("yyyyMMdd")));
    batch->filings.push_back(std::move(filing));
    static const char* const outcomes[] = {"仍在盗用", "仍在盗用", "已删图", "已下架", "已下架", "无法打开"};
    const QDateTime checked = filed.addDays(7 + random.bounded(20));
    RecheckEvent recheck = RecheckOf(item, checked, outcomes[random.bounded(6)]);
    recheck.rechecksFile =
        QStringLiteral("rechecks/%1-090000.csv").arg(checked.date().addDays(-checked.date().dayOfWeek()).toString(QStringLiteral("yyyyMMdd")));
    batch->rechecks.push_back(std::move(recheck));
}

double TimeMs(const std::function<void()>& work)
{
    QElapsedTimer clock;
    clock.start();
    work();
    return clock.nsecsElapsed() / 1e6;
}

void Report(const char* what, double ms, double target)
{
    std::printf("  %-46s %8.1f ms   (target < %.0f ms: %s)\n", what, ms, target, ms < target ? "met" : "NOT met");
}

} // namespace

int main(int argc, char** argv)
{
    PrepareBenchEnvironment();
    QApplication app(argc, argv);
    // CASE_BENCH_FOLDER=<folder> keeps the book there, and a book found there is timed
    // as it is (to look into it, or time it again without making it anew).
    QTemporaryDir scratch;
    const QString folder = qEnvironmentVariable("CASE_BENCH_FOLDER", scratch.path());
    const QDir dir(folder);
    const QString path = dir.filePath(QStringLiteral("cases.sqlite"));
    const bool make = !QFileInfo::exists(path);
    QRandomGenerator random(20261201);
    const QDateTime start = LocalTime("2025-12-01 00:00:00");

    std::printf("case book: %d cases, %d events\n", Cases, 3 * Cases);
    const double made = !make ? 0 : TimeMs([&] {
        CaseBook book;
        if (!book.Open(dir.path()))
            qFatal("no book");
        WaitUntil([&] { return !book.Busy(); });
        for (int first = 0; first < Cases; first += 1000) {
            EventBatch batch;
            for (int i = first; i < first + 1000; ++i)
                AddCase(i, random, start, &batch);
            if (book.Write(batch).added != int(batch.Size()))
                qFatal("events not written");
        }
        // Ten distributors among the busiest shops.
        for (int shop = 0; shop < 10; ++shop)
            book.AddAuthorisedShop(std::to_string(2200000000LL + shop * 3), "经销商" + std::to_string(shop), nullptr,
                                   start.addDays(200));
    });
    if (make)
        std::printf("  written in %.1f s (%.0f events per second, a thousand per transaction)\n", made / 1000,
                3 * Cases / (made / 1000));
    const double megabytes = QFileInfo(path).size() / 1e6;
    std::printf("  %-46s %8.1f MB   (target < %.0f MB: %s)\n", "file size", megabytes, TargetMb,
                megabytes < TargetMb ? "met" : "NOT met");

    for (int round = 0; round < 3; ++round) {
        std::printf("round %d\n", round + 1);
        CaseBook book;
        Report("opening the book", TimeMs([&] { book.Open(dir.path()); }), TargetMs);
        // The check of its pages runs beside; the tab is timed once it is over, as on a
        // machine whose other cores are busy.
        const double checked = TimeMs([&] { WaitUntil([&] { return !book.Busy(); }, 600000); });
        std::printf("  %-46s %8.1f ms   (on a thread of its own)\n", "check of its pages", checked);

        std::unique_ptr<CasesTab> tab;
        Report("the tab's first showing (page, counts, chart)", TimeMs([&] {
                   tab = std::make_unique<CasesTab>(book, CasesTab::OfferLinks(), std::string());
                   tab->resize(1200, 800);
                   tab->show();
                   QCoreApplication::processEvents();
               }),
               TargetMs);
        CaseFilter filter;
        filter.statuses = {CaseStatus::StillCopying, CaseStatus::Filed};
        filter.from = start.date().addDays(100);
        filter.to = start.date().addDays(130);
        Report("filter: two statuses and a month", TimeMs([&] {
                   tab->SetFilter(filter);
                   QCoreApplication::processEvents();
               }),
               TargetMs);
        filter.shopKey = "id:2200000001";
        Report("filter: and a shop", TimeMs([&] {
                   tab->SetFilter(filter);
                   QCoreApplication::processEvents();
               }),
               TargetMs);
        Report("filter: every case again", TimeMs([&] {
                   tab->SetFilter({});
                   QCoreApplication::processEvents();
               }),
               TargetMs);

        const CaseQueries& queries = book.Queries();
        const CaseFilter all;
        std::printf("  the queries alone:\n");
        Report("  first page of 200 cases", TimeMs([&] { queries.Cases(all, std::nullopt, 200); }), TargetMs);
        Report("  count per status", TimeMs([&] { queries.StatusCounts(all); }), TargetMs);
        Report("  count per shop, top 20", TimeMs([&] { queries.ShopCounts(all, 20); }), TargetMs);
        std::size_t days = 0;
        Report("  cases per status over time", TimeMs([&] { days = queries.Timeline().size(); }), TargetMs);
        std::size_t due = 0;
        Report("  cases due for refiling", TimeMs([&] { due = queries.DueForRefiling(7, start.addDays(400)).size(); }),
               TargetMs);
        std::optional<CaseCursor> after;
        int pages = 0;
        const double scrolled = TimeMs([&] {
            for (std::vector<CaseRow> rows; (rows = queries.Cases(all, after, 200)).size() == 200 && pages < 100; ++pages)
                after = CaseQueries::CursorAfter(rows.back());
        });
        std::printf("  %-46s %8.1f ms   (%zu days in the chart, %zu due)\n", "  each next page while scrolling",
                    scrolled / std::max(pages, 1), days, due);
        int exported = 0;
        const double exportMs = TimeMs([&] {
            exported = ExportCases(path, all, dir.filePath(QStringLiteral("export.csv")));
        });
        std::printf("  %-46s %8.1f ms   (%d cases, on a thread of its own)\n", "  export of every case", exportMs, exported);
        QFile::remove(dir.filePath(QStringLiteral("export.csv")));
    }
    return 0;
}
