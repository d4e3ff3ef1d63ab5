// A complaint run and a search of the finder at the same time, in the real windows on the
// sandbox: whichever starts first, both go on together (run links end while the search
// runs, the search finds items while the run runs), the run logs, uploads and files
// exactly what it does alone, the search finds exactly what it finds alone, and the
// finder's browsers never load two pages within a second of each other.
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <map>

#include "browser/BrowserPage.h"
#include "finderui/FinderWindow.h"
#include "finderui/FoundItemsModel.h"
#include "finderui/SearchTab.h"
#include "support/PlantedCopies.h"
#include "support/NamedWidget.h"
#include "support/RunWindow.h"

namespace {

QImage Original(int k)
{
    return planted::Scene(5100 + quint32(k), QSize(800, 800));
}

QByteArray Jpeg(const QImage& picture)
{
    return planted::Encoded(picture, "JPEG", 88);
}

// Notes when each page load of the finder's browsers starts.
class LoadStarts {
public:
    void Watch(BrowserView& view)
    {
        clock_.start();
        QObject::connect(view.Page(), &QWebEnginePage::loadStarted, &context_,
                         [this] { starts.push_back(clock_.elapsed()); });
    }
    std::vector<qint64> starts;

private:
    QElapsedTimer clock_;
    QObject context_;
};

// Samples, every 20 ms, how far the run and the search have come.
class Overlap {
public:
    explicit Overlap(FinderWindow& finder)
    {
        timer_.setInterval(20);
        QObject::connect(&timer_, &QTimer::timeout, [this, &finder] {
            const int linksEnded = CountOf(G().LogEdit.Text(), Succeeded);
            const int items = finder.Search().Results().rowCount();
            const bool searching = finder.Search().Running();
            const bool running = G().Run.Active();
            if (searching && linksEnded > lastLinksEnded_ && lastLinksEnded_ >= 0)
                ++linksEndedWhileSearching;
            if (running && items > lastItems_ && lastItems_ >= 0)
                ++itemsFoundWhileRunning;
            lastLinksEnded_ = searching ? linksEnded : -1;
            lastItems_ = running ? items : -1;
        });
        timer_.start();
    }
    int linksEndedWhileSearching = 0;
    int itemsFoundWhileRunning = 0;

private:
    QTimer timer_;
    int lastLinksEnded_ = -1;
    int lastItems_ = -1;
};

class FinderBesideRunTest : public RunWindowTest {
protected:
    void SetUp() override
    {
        RunWindowTest::SetUp();
        // 3 listing pages of 14 items (the last two of each appended late); copies of the
        // two originals among them, one shown only in part (its item page is opened).
        QJsonArray catalog, numbers;
        for (int n = 0; n < 42; ++n) {
            const std::string number = std::to_string(9400100 + n);
            const QString path = QStringLiteral("/p/b-%1.jpg").arg(QString::fromStdString(number));
            QImage picture = planted::Scene(600 + quint32(n), QSize(560, 560));
            Verdict verdict = Verdict::Unrelated;
            if (n % 7 == 3) {
                picture = planted::Resized(Original(n % 2), 0.6);
                verdict = Verdict::Copy;
            } else if (n == 20) {
                picture = planted::Cropped(Original(0), QRectF(0.1, 0.1, 0.6, 0.6));
                verdict = Verdict::Copy;
            }
            ASSERT_TRUE(market.ServeFile(path, Jpeg(picture), QStringLiteral("image/jpeg")));
            catalog.append(QJsonObject{{"id", QString::fromStdString(number)}, {"title", QStringLiteral("同款 %1").arg(n)},
                                       {"picture", path}, {"gallery", QJsonArray{path}}});
            numbers.append(QString::fromStdString(number));
            expected[number] = verdict;
        }
        ASSERT_TRUE(market.SetCatalog(QJsonObject{
            {"items", catalog}, {"pages", QJsonObject{{"per_page", 14}}}, {"keywords", QJsonObject{{"同款", numbers}}}}));
        for (int k = 0; k < 2; ++k) {
            originals.push_back(dir.filePath(QStringLiteral("原图 %1.jpg").arg(k)));
            WriteFileBytes(originals.back(), Jpeg(Original(k)));
        }
        for (int n = 1; n <= 5; ++n)
            links.push_back("https://item.example.com/item.htm?id=" + std::to_string(930000 + n));
    }

    // The main window ready for a run of the links, the finder open with the originals
    // and the search's words; the finder's page loads watched from now on.
    FinderWindow& Ready(LoadStarts& loads)
    {
        Globals& g = G();
        FillInputs();
        g.Images.SetImagePaths = {FromQt(originals[0]), FromQt(originals[1]), "", "", ""};
        auto* link = qobject_cast<QLabel*>(WindowBase::FindDialogItem(G().MainWindowHandle, 1017));
        emit link->linkActivated(QStringLiteral("#0"));
        FinderWindow& finder = *g.Finder;
        loads.Watch(finder.Browser());
        loads.Watch(finder.ItemBrowser());
        Named<QLineEdit>(finder.Window(), QStringLiteral("搜索词"))->setText(QStringLiteral("同款"));
        return finder;
    }

    std::string Box() const
    {
        std::string box;
        for (const std::string& link : links)
            box += link + "\r\n";
        return box;
    }

    // Exactly what the run logs alone, uploads alone and files alone.
    void ExpectTheRunAsAlone(const std::string& log)
    {
        std::vector<LogPart> parts = {{"start", {"正在获取已投诉商品ID列表", "开始工作 共有5个链接要投诉"}}};
        for (std::size_t i = 0; i < links.size(); ++i)
            parts.push_back({"link " + std::to_string(i + 1),
                             {" 第" + std::to_string(i + 1) + "个链接开始操作 " + links[i], "  进入投诉网页操作_______________",
                              "    投诉图片上传完成，准备提交进入下一页", "    操作完毕等着上传", Succeeded}});
        parts.push_back({"run end", {RunEndLine(5, 0, 0)}});
        EXPECT_TRUE(LogIs(log, parts));
        const QJsonArray uploads = Uploads();
        ASSERT_EQ(uploads.size(), 15);
        const QByteArray files[] = {ReadFileBytes(ToQt(G().Images.ComplaintImagePath)), ReadFileBytes(originals[0]),
                                    ReadFileBytes(originals[1])};
        for (int n = 1; n <= 15; ++n)
            EXPECT_EQ(market.UploadBytes(n), files[(n - 1) % 3]) << n;
        const QJsonArray submissions = Submissions();
        ASSERT_EQ(submissions.size(), 5);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(FromQt(submissions[i][QStringLiteral("fields")][QStringLiteral("toMemberItemUrl")].toString()),
                      links[std::size_t(i)]);
    }

    // Exactly the rows the search finds alone.
    void ExpectTheSearchAsAlone(FinderWindow& finder)
    {
        std::map<std::string, Verdict> found;
        for (const FoundItem& item : finder.Search().Results().Items())
            found[item.itemNumber] = item.match.verdict == Verdict::Copy ? Verdict::Copy : Verdict::Unrelated;
        EXPECT_EQ(found, expected);
        EXPECT_TRUE(finder.StatusText().startsWith(QStringLiteral("查找完毕：盗图 7 个，疑似 0 个"))) << FromQt(finder.StatusText());
    }

    static void ExpectPacedLoads(const LoadStarts& loads)
    {
        std::vector<qint64> starts = loads.starts;
        std::sort(starts.begin(), starts.end());
        ASSERT_GE(starts.size(), 5u); // the history, three listing pages, an item page
        for (std::size_t k = 1; k < starts.size(); ++k)
            EXPECT_GE(starts[k] - starts[k - 1], 1000) << "loads " << k - 1 << " and " << k;
    }

    std::vector<QString> originals;
    std::vector<std::string> links;
    std::map<std::string, Verdict> expected;
};

TEST_F(FinderBesideRunTest, SearchStartedDuringARunGoesOnBesideIt)
{
    std::string log;
    RunMainWindow([&] {
        ASSERT_TRUE(Prepare());
        LoadStarts loads;
        FinderWindow& finder = Ready(loads);
        Overlap overlap(finder);
        LogWatch watch;
        watch.OnFirst(" 第1个链接开始操作 " + links[0], [&finder] { finder.Search().Start(); });
        PressStart(Box()); // returns when the run is over
        log = G().LogEdit.Text();
        ASSERT_TRUE(WaitUntil([&] { return !finder.Search().Running() && finder.Search().Results().rowCount() > 0; }, 300000));
        EXPECT_GT(overlap.linksEndedWhileSearching, 0);
        ExpectTheSearchAsAlone(finder);
        ExpectPacedLoads(loads);
    });
    ExpectTheRunAsAlone(log);
}

TEST_F(FinderBesideRunTest, RunStartedDuringASearchGoesOnBesideIt)
{
    std::string log;
    RunMainWindow([&] {
        ASSERT_TRUE(Prepare());
        LoadStarts loads;
        FinderWindow& finder = Ready(loads);
        Overlap overlap(finder);
        finder.Search().Start();
        ASSERT_TRUE(finder.Search().Running());
        PressStart(Box()); // returns when the run is over
        log = G().LogEdit.Text();
        ASSERT_TRUE(WaitUntil([&] { return !finder.Search().Running(); }, 300000));
        EXPECT_GT(overlap.itemsFoundWhileRunning, 0);
        ExpectTheSearchAsAlone(finder);
        ExpectPacedLoads(loads);
    });
    ExpectTheRunAsAlone(log);
}

} // namespace
