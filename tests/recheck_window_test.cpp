// The re-check of filed complaints in the finder's window, opened from the real main
// window: a real run files the links, the sandbox then deals with each item its own way
// (taken down, a gone page, pictures replaced, a dropped connection, refusals), and the
// re-check tells what the page says of each, with its reason.
#include <QDateEdit>
#include <QDir>
#include <QImageWriter>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>

#include "base/CsvFile.h"
#include "base/ProfileFile.h"
#include "cases/CaseBook.h"
#include "finderui/FinderWindow.h"
#include "images/EvidenceFile.h"
#include "finderui/OriginalsPicker.h"
#include "finderui/RecheckItemsModel.h"
#include "finderui/RecheckTab.h"
#include "finderui/SearchTab.h"
#include "support/PlantedCopies.h"
#include "support/NamedWidget.h"
#include "support/RunWindow.h"

namespace {

// A filing as the run tells the case book, beside its report.
void FiledInBook(const std::string& item, const std::string& link, const QDateTime& when)
{
    ASSERT_TRUE(G().Cases);
    ASSERT_TRUE(WaitUntil([] { return !G().Cases->Busy(); }));
    FilingEvent filing;
    filing.itemNumber = item;
    filing.link = link;
    filing.when = when;
    filing.result = "成功";
    EXPECT_EQ(G().Cases->Filed(filing).failed, 0);
}

TEST_F(RunWindowTest, FiledComplaintsAreLookedAtAgainAndEachGetsTheOutcomeItsPageSays)
{
    const auto original = [](int k) { return planted::Scene(4300 + quint32(k), QSize(800, 800)); };
    const auto jpeg = [](const QImage& picture) { return planted::Encoded(picture, "JPEG", 88); };
    const struct {
        const char* number;
        QImage picture;
        const char* fate; // what the sandbox does once the complaint is accepted
        const char* outcome;
        const char* reason;
    } items[] = {
        // A copy of the original only its evidence picture names: the finder's originals do not show it.
        {"9300001", planted::Resized(original(1), 0.6), "", "仍在盗用", nullptr},
        {"9300002", planted::Cropped(original(0), QRectF(0.1, 0.1, 0.7, 0.7)), "gone-page", "已下架", "页面上没有宝贝图片"},
        {"9300003", planted::Mirrored(original(0)), "replace", "已删图", "页面上2张图片都不是原图的盗用"},
        {"9300004", planted::Framed(original(0), 0.1, Qt::white), "takedown", "已下架", "HTTP 404"},
        {"9300005", planted::Resized(original(0), 0.8), "", "无法打开", nullptr}, // its page drops the connection
        {"9300006", planted::Resized(original(0), 0.7), "", "", nullptr},        // filed before the date chosen
        {"9300007", planted::Resized(original(0), 0.9), "", "无法打开", "HTTP 503"}, // a passing failure, twice
        {"9300008", planted::Resized(original(0), 0.85), "", "无法打开", "访问受限（403）"},
        {"9300009", planted::Resized(original(0), 0.75), "", "无法打开", "请求过多（429）"},
    };
    QJsonArray catalog;
    QJsonObject fates;
    for (const auto& item : items) {
        const QString path = QStringLiteral("/p/r-%1.jpg").arg(QLatin1String(item.number));
        ASSERT_TRUE(market.ServeFile(path, jpeg(item.picture), QStringLiteral("image/jpeg")));
        catalog.append(QJsonObject{{"id", item.number}, {"title", QStringLiteral("同款 %1").arg(QLatin1String(item.number))},
                                   {"picture", path}, {"gallery", QJsonArray{path}}});
        if (*item.fate)
            fates.insert(QLatin1String(item.number), QLatin1String(item.fate));
    }
    ASSERT_TRUE(market.SetCatalog(QJsonObject{{"items", catalog}}));
    ASSERT_TRUE(market.SetScenario(QStringLiteral("after-complaint"), fates));
    ASSERT_TRUE(WriteProfileString(G().ConfigPath, "run", "pacing", "fast"));
    const auto link = [&](const char* number) { return market.Url(std::string("/item.htm?id=") + number); };

    std::vector<RecheckItem> rechecked;
    std::string box, status;
    QByteArray saved;
    std::vector<std::string> filedAt; // each link's filing time, as the run's report gives it
    RunMainWindow([&] {
        ASSERT_TRUE(Prepare());
        Globals& g = G();
        FillInputs();
        std::string links;
        for (const auto& item : items)
            if (std::string(item.number) != "9300006")
                links += link(item.number) + "\r\n";
        PressStart(links);
        ASSERT_EQ(Submissions().size(), 8) << g.LogEdit.Text();
        for (const std::vector<std::string>& row : ParseCsv(ReadFileBytes(NewestReport(ProgramDataDirectory()))))
            if (row.size() > 6 && row[0] != "序号")
                filedAt.push_back(row[6]);
        ASSERT_TRUE(market.SetScenario(QStringLiteral("item-page-drops"), QJsonArray{"9300005"}));
        ASSERT_TRUE(market.SetScenario(QStringLiteral("item-page-status"),
                                       QJsonObject{{"9300007", 503}, {"9300008", 403}, {"9300009", 429}}));

        const QString data = ProgramDataDirectory();
        // An older run's report: its link was filed before the date the re-check starts from.
        const QDateTime long_ago = QDateTime::currentDateTime().addDays(-45);
        WriteFileBytes(data + QStringLiteral("/reports/") + long_ago.toString(QStringLiteral("yyyyMMdd-HHmmss")) +
                           QStringLiteral(".csv"),
                       QByteArray::fromStdString("\xEF\xBB\xBF序号,链接,商品编号,结果,原因,页面提示,开始时间,用时秒,截图\r\n" +
                                                 CsvLine({"1", link("9300006"), "9300006", "成功", "", "",
                                                          FromQt(long_ago.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))),
                                                          "7", ""})));
        FiledInBook("9300006", link("9300006"), long_ago);
        QStringList originals;
        for (int k = 0; k < 2; ++k) {
            originals << dir.filePath(QStringLiteral("原图 %1.jpg").arg(k));
            WriteFileBytes(originals.back(), jpeg(original(k)));
        }
        ASSERT_TRUE(QDir(data).mkpath(QStringLiteral("evidence")));
        QImageWriter evidence(data + QStringLiteral("/evidence/9300001.jpg"), "jpeg");
        ASSERT_TRUE(evidence.write(planted::Resized(original(1), 0.3)));
        ASSERT_EQ(WriteEvidenceOriginal(data, "9300001", originals[1]), QString());

        auto* finderLink = qobject_cast<QLabel*>(WindowBase::FindDialogItem(g.MainWindowHandle, 1017));
        ASSERT_NE(finderLink, nullptr);
        emit finderLink->linkActivated(QStringLiteral("#0"));
        ASSERT_TRUE(g.Finder);
        FinderWindow& finder = *g.Finder;
        QWidget* window = finder.Window();
        finder.OriginalsList().Add({originals[0]});
        auto* from = Named<QDateEdit>(window, QStringLiteral("投诉日期从"));
        ASSERT_NE(from, nullptr);
        EXPECT_EQ(from->date(), QDate::currentDate().addDays(-30));
        auto* start = Named<QPushButton>(window, QStringLiteral("复查已投诉"));
        ASSERT_NE(start, nullptr);
        start->click(); // returns at once
        EXPECT_TRUE(finder.Recheck().Running());
        ASSERT_TRUE(WaitUntil([&] { return !finder.Recheck().Running(); }, 300000));
        rechecked = finder.Recheck().Results().Items();
        status = FromQt(finder.StatusText());
        // The count stays on the re-check's own tab; the search's shows none of it.
        EXPECT_TRUE(finder.Recheck().ProgressText().startsWith(QStringLiteral("复查 %1 / %1").arg(rechecked.size())))
            << finder.Recheck().ProgressText().toStdString();
        EXPECT_EQ(finder.Search().ProgressText(), QString());

        auto* table = Named<QTableView>(window, QStringLiteral("复查结果"));
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(table->model()->rowCount(), 8);
        const QStringList rechecks =
            QDir(data + QStringLiteral("/rechecks")).entryList({QStringLiteral("*.csv")}, QDir::Files);
        ASSERT_EQ(rechecks.size(), 1);
        saved = ReadFileBytes(data + QStringLiteral("/rechecks/") + rechecks[0]);
        // The table's picture, for whoever reads about the re-check.
        const QString shots = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
        QDir().mkpath(shots);
        EXPECT_TRUE(table->parentWidget()->grab().save(shots + QStringLiteral("/recheck.png")));

        g.LinkListEdit.Text("");
        QPushButton* add = Named<QPushButton>(table->parentWidget(), QStringLiteral("加入投诉列表"));
        ASSERT_NE(add, nullptr);
        add->click();
        add->click(); // nothing twice
        box = g.LinkListEdit.Text();
    });

    ASSERT_EQ(rechecked.size(), 8u) << status;
    ASSERT_EQ(filedAt.size(), 8u);
    // The file holds every link in filing order, each with the outcome and the reason its
    // page gave; similarity and picture only for the one still copied.
    const std::vector<std::vector<std::string>> rows = ParseCsv(saved);
    ASSERT_EQ(rows.size(), 9u) << saved.toStdString();
    EXPECT_EQ(rows[0], (std::vector<std::string>{"链接", "商品编号", "投诉日期", "复查结论", "相似度", "候选图片网址", "说明"}));
    EXPECT_TRUE(saved.startsWith("\xEF\xBB\xBF链接,商品编号,投诉日期,复查结论,相似度,候选图片网址,说明\r\n"));
    for (std::size_t k = 0, n = 0; k < 8; ++k, ++n) {
        if (n == 5)
            ++n; // the one filed before the date
        const std::vector<std::string>& row = rows[k + 1];
        ASSERT_EQ(row.size(), 7u) << k;
        EXPECT_EQ(row[0], link(items[n].number)) << k;
        EXPECT_EQ(row[1], items[n].number) << k;
        EXPECT_EQ(row[2], filedAt[k]) << k;
        EXPECT_EQ(row[3], items[n].outcome) << k;
        if (items[n].reason) {
            EXPECT_EQ(row[6], items[n].reason) << k;
        }
        if (n == 0) {
            EXPECT_GE(std::stoi(row[4]), 50) << row[4]; // a copy's similarity
            EXPECT_EQ(row[5], market.PictureUrl("/p/r-9300001.jpg"));
        } else {
            EXPECT_EQ(row[4], "") << k;
            EXPECT_EQ(row[5], "") << k;
        }
    }
    // The dropped connection is said as such.
    EXPECT_EQ(rows[5][6].rfind("连接失败", 0), 0u) << rows[5][6];
    const RecheckItem& still = rechecked[0];
    EXPECT_EQ(still.match.verdict, Verdict::Copy);
    EXPECT_EQ(still.match.originalName, dir.filePath(QStringLiteral("原图 1.jpg")));
    EXPECT_FALSE(still.picture.isNull());
    EXPECT_TRUE(still.ticked);
    for (std::size_t k = 1; k < rechecked.size(); ++k)
        EXPECT_FALSE(rechecked[k].ticked) << k;
    EXPECT_EQ(box, link("9300001") + "\r\n");
    // The program's own fetch of the picture (not the browser's) named the item page it is on.
    int fetched = 0;
    for (const QJsonValue& value : market.State()["picture_requests"].toArray()) {
        const QJsonObject request = value.toObject();
        if (request["agent"].toString().contains(QStringLiteral("QtWebEngine")) ||
            !request["path"].toString().startsWith(QStringLiteral("/p/r-9300001")))
            continue;
        ++fetched;
        EXPECT_EQ(request["referer"].toString().toStdString(), link("9300001"));
    }
    EXPECT_EQ(fetched, 1);
    // A page that fails in passing is asked for once more (the engine itself may ask again
    // for one whose connection closed); a refusal is not; the item filed before the date is
    // never asked for.
    EXPECT_EQ(Requests("/item.htm?id=9300007"), 2);
    EXPECT_GE(Requests("/item.htm?id=9300005"), 2);
    EXPECT_EQ(Requests("/item.htm?id=9300008"), 1);
    EXPECT_EQ(Requests("/item.htm?id=9300009"), 1);
    EXPECT_EQ(Requests("/item.htm?id=9300006"), 0);
    EXPECT_EQ(status.rfind("复查完毕：看了8个链接，仍在盗用1个，已删图1个，已下架2个，无法打开4个。已保存：", 0), 0u) << status;
}

// A page that never finishes loading: 停止 ends the re-check at once, which still saves
// its file; no search can start while it runs.
TEST_F(RunWindowTest, StopEndsTheRecheckAtOnceAndItsFileIsStillSaved)
{
    ASSERT_TRUE(market.SetScenario(QStringLiteral("never-completes")));
    const std::string link = market.Url("/item.htm?id=5200101"); // a demo item
    RunMainWindow([&] {
        ASSERT_TRUE(WaitUntil(RestoreFinished, 60000));
        Globals& g = G();
        const QString data = ProgramDataDirectory();
        ASSERT_TRUE(QDir(data).mkpath(QStringLiteral("reports")));
        const QDateTime filed = QDateTime::currentDateTime().addDays(-1);
        WriteFileBytes(data + QStringLiteral("/reports/20261201-100000.csv"),
                       QByteArray::fromStdString("\xEF\xBB\xBF序号,链接,商品编号,结果,原因,页面提示,开始时间,用时秒,截图\r\n" +
                                                 CsvLine({"1", link, "5200101", "成功", "", "",
                                                          FromQt(filed.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))),
                                                          "7", ""})));
        FiledInBook("5200101", link, filed);
        auto* finderLink = qobject_cast<QLabel*>(WindowBase::FindDialogItem(g.MainWindowHandle, 1017));
        ASSERT_NE(finderLink, nullptr);
        emit finderLink->linkActivated(QStringLiteral("#0"));
        FinderWindow& finder = *g.Finder;
        QWidget* window = finder.Window();
        // No originals in the finder: the one the item's evidence picture was made from will do.
        const QString original = dir.filePath(QStringLiteral("原图.jpg"));
        WriteFileBytes(original, planted::Encoded(planted::Scene(4400, QSize(800, 800)), "JPEG", 88));
        ASSERT_TRUE(QDir(data).mkpath(QStringLiteral("evidence")));
        WriteFileBytes(data + QStringLiteral("/evidence/5200101.jpg"), planted::Encoded(planted::Scene(4400, QSize(400, 400)), "JPEG", 88));
        ASSERT_EQ(WriteEvidenceOriginal(data, "5200101", original), QString());
        ASSERT_TRUE(finder.Originals().empty());
        auto* stop = Named<QPushButton>(window, QStringLiteral("停止"));
        auto* search = Named<QPushButton>(window, QStringLiteral("开始查找"));
        ASSERT_TRUE(stop && search);
        Named<QLineEdit>(window, QStringLiteral("搜索词"))->setText(QStringLiteral("同款"));
        // The searches for these words: the finder's own browser opens on the empty search
        // page by itself, whenever its load comes.
        const auto searchesFor = [&](const QString& words) {
            int n = 0;
            for (const QJsonValue& search : market.State()["searches"].toArray())
                n += search[QStringLiteral("q")].toString() == words;
            return n;
        };
        const int searches = searchesFor(QStringLiteral("同款"));

        Named<QPushButton>(window, QStringLiteral("复查已投诉"))->click();
        ASSERT_TRUE(WaitUntil([&] { return finder.StatusText().contains(QStringLiteral("正在复查")); }));
        ASSERT_TRUE(finder.Recheck().Running());
        finder.Search().Start(); // refused while the re-check runs
        EXPECT_FALSE(search->isEnabled());
        EXPECT_FALSE(finder.Search().Running());
        stop->click();
        EXPECT_FALSE(finder.Recheck().Running());
        EXPECT_EQ(searchesFor(QStringLiteral("同款")), searches);
        EXPECT_EQ(finder.Recheck().Results().rowCount(), 0);
        EXPECT_TRUE(finder.StatusText().startsWith(QStringLiteral("复查已停止：看了0个链接"))) << finder.StatusText().toStdString();
        EXPECT_TRUE(search->isEnabled());
        EXPECT_FALSE(stop->isEnabled());
        const QStringList rechecks =
            QDir(data + QStringLiteral("/rechecks")).entryList({QStringLiteral("*.csv")}, QDir::Files);
        ASSERT_EQ(rechecks.size(), 1);
        EXPECT_EQ(ReadFileBytes(data + QStringLiteral("/rechecks/") + rechecks[0]),
                  QByteArray("\xEF\xBB\xBF链接,商品编号,投诉日期,复查结论,相似度,候选图片网址,说明\r\n"));
    });
}

// A slider check and a page sent on to the "item gone" page say what they are; a log-in
// page stops the re-check as it stops a run: a box asks the seller to log in, and the links
// not looked at yet are saved as 未复查.
TEST_F(RunWindowTest, ALogInPageStopsTheRecheckAndTheRestIsSavedAsNotChecked)
{
    const auto original = planted::Scene(4500, QSize(800, 800));
    const auto jpeg = [](const QImage& picture) { return planted::Encoded(picture, "JPEG", 88); };
    const char* numbers[] = {"9310001", "9310002", "9310003", "9310004", "9310005", "9310006"};
    QJsonArray catalog;
    for (const char* number : numbers) {
        const QString path = QStringLiteral("/p/l-%1.jpg").arg(QLatin1String(number));
        ASSERT_TRUE(market.ServeFile(path, jpeg(planted::Resized(original, 0.7)), QStringLiteral("image/jpeg")));
        catalog.append(QJsonObject{{"id", number}, {"title", QStringLiteral("同款")}, {"picture", path}, {"gallery", QJsonArray{path}}});
    }
    ASSERT_TRUE(market.SetCatalog(QJsonObject{{"items", catalog}}));
    const auto link = [&](const char* number) { return market.Url(std::string("/item.htm?id=") + number); };
    std::vector<RecheckItem> rechecked;
    std::string status;
    QByteArray saved;
    RunMainWindow([&] {
        ASSERT_TRUE(Prepare());
        Globals& g = G();
        const QString data = ProgramDataDirectory();
        ASSERT_TRUE(QDir(data).mkpath(QStringLiteral("reports")));
        const QDateTime filed = QDateTime::currentDateTime().addDays(-2);
        std::string report = "\xEF\xBB\xBF序号,链接,商品编号,结果,原因,页面提示,开始时间,用时秒,截图\r\n";
        for (int k = 0; k < 6; ++k)
            report += CsvLine({std::to_string(k + 1), link(numbers[k]), numbers[k], "成功", "", "",
                               FromQt(filed.addSecs(k).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))), "7", ""});
        WriteFileBytes(data + QStringLiteral("/reports/20261210-100000.csv"), QByteArray::fromStdString(report));
        for (int k = 0; k < 6; ++k)
            FiledInBook(numbers[k], link(numbers[k]), filed.addSecs(k));
        ASSERT_TRUE(market.MarkAccepted({QStringLiteral("9310003")}));
        ASSERT_TRUE(market.SetScenario(QStringLiteral("after-complaint"), QJsonObject{{"9310003", "gone-redirect"}}));
        ASSERT_TRUE(market.SetScenario(QStringLiteral("item-page-check"), QJsonObject{{"items", QJsonArray{"9310002"}}}));
        ASSERT_TRUE(market.SetScenario(QStringLiteral("item-page-login"), QJsonObject{{"items", QJsonArray{"9310004"}}}));
        auto* finderLink = qobject_cast<QLabel*>(WindowBase::FindDialogItem(g.MainWindowHandle, 1017));
        emit finderLink->linkActivated(QStringLiteral("#0"));
        FinderWindow& finder = *g.Finder;
        const QString path = dir.filePath(QStringLiteral("原图.jpg"));
        WriteFileBytes(path, jpeg(original));
        finder.OriginalsList().Add({path});
        finder.Recheck().Start();
        ASSERT_TRUE(WaitUntil([&] { return !finder.Recheck().Running(); }, 300000));
        rechecked = finder.Recheck().Results().Items();
        status = FromQt(finder.StatusText());
        QMessageBox* box = finder.Recheck().LogInBox();
        ASSERT_NE(box, nullptr);
        EXPECT_TRUE(box->isVisible());
        EXPECT_TRUE(box->text().contains(QStringLiteral("请先登录")));
        box->close();
        const QStringList rechecks =
            QDir(data + QStringLiteral("/rechecks")).entryList({QStringLiteral("*.csv")}, QDir::Files);
        ASSERT_EQ(rechecks.size(), 1);
        saved = ReadFileBytes(data + QStringLiteral("/rechecks/") + rechecks[0]);
    });
    ASSERT_EQ(rechecked.size(), 6u) << status;
    const auto outcome = [&](int k) { return std::string(RecheckOutcomeText(rechecked[std::size_t(k)].outcome)); };
    EXPECT_EQ(outcome(0), "仍在盗用");
    EXPECT_EQ(outcome(1), "无法打开");
    EXPECT_EQ(rechecked[1].reason, "需要验证");
    EXPECT_EQ(outcome(2), "已下架");
    EXPECT_EQ(rechecked[2].reason, "页面上没有宝贝图片");
    EXPECT_EQ(outcome(3), "未复查");
    EXPECT_EQ(rechecked[3].reason, "需要登录");
    // The one after it may have been under way in the other browser when the log-in page
    // came: it is either done or not checked; the last one was never asked for.
    EXPECT_TRUE(outcome(4) == "仍在盗用" || outcome(4) == "未复查") << outcome(4);
    EXPECT_EQ(outcome(5), "未复查");
    EXPECT_EQ(rechecked[5].reason, "需要登录");
    EXPECT_EQ(Requests("/item.htm?id=9310006"), 0);
    EXPECT_EQ(status.rfind("复查没有完成，需要登录", 0), 0u) << status;
    const std::vector<std::vector<std::string>> rows = ParseCsv(saved);
    ASSERT_EQ(rows.size(), 7u);
    EXPECT_EQ(rows[6], (std::vector<std::string>{link("9310006"), "9310006", rows[6][2], "未复查", "", "", "需要登录"}));
}

} // namespace
