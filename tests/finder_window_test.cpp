// The finder's window, opened from the real main window: its controls, its table as the
// search fills it (rows updated where they stand, the seller's ticks kept), the hand-over
// of the ticked links to the link box, and 停止 or closing the window at any moment.
#include <QAbstractItemModel>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include "browser/BrowserPage.h"
#include <map>

#include "base/DailyLogFile.h"
#include "base/ProfileFile.h"
#include "cases/CaseBook.h"
#include "find/LinkBox.h"
#include "images/EvidenceFile.h"
#include "run/ComplaintForm.h"
#include "finderui/CaseTableModel.h"
#include "finderui/CasesTab.h"
#include "finderui/FinderWindow.h"
#include "finderui/FoundItemsModel.h"
#include "finderui/OriginalsPicker.h"
#include "finderui/SearchTab.h"
#include "support/FinderTesting.h"
#include "support/PlantedCopies.h"
#include "support/NamedWidget.h"
#include "support/RunWindow.h"

namespace {

void ClickFinderLink()
{
    auto* link = qobject_cast<QLabel*>(WindowBase::FindDialogItem(G().MainWindowHandle, 1017));
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->accessibleName(), QStringLiteral("查找盗图"));
    emit link->linkActivated(QStringLiteral("#0"));
}

FoundItem Item(const std::string& number, int similarity, Verdict verdict, ItemMark mark = ItemMark::None)
{
    FoundItem item;
    item.itemNumber = number;
    item.link = "http://127.0.0.1/item.htm?id=" + number;
    item.title = "商品 " + number;
    item.match.similarity = similarity;
    item.match.verdict = verdict;
    item.mark = mark;
    item.ticked = verdict == Verdict::Copy && mark == ItemMark::None;
    return item;
}

// The table's rows as shown: each row's item number (the end of its link).
std::vector<std::string> Shown(QTableView* table)
{
    std::vector<std::string> numbers;
    QAbstractItemModel* model = table->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        const std::string link = FromQt(model->index(row, FoundItemsModel::Link).data().toString());
        numbers.push_back(link.substr(link.rfind('=') + 1));
    }
    return numbers;
}

int RowOf(QTableView* table, const std::string& number)
{
    const std::vector<std::string> shown = Shown(table);
    const auto at = std::find(shown.begin(), shown.end(), number);
    return at == shown.end() ? -1 : int(at - shown.begin());
}

Qt::CheckState TickOf(QTableView* table, const std::string& number)
{
    return Qt::CheckState(table->model()->index(RowOf(table, number), FoundItemsModel::Tick).data(Qt::CheckStateRole).toInt());
}

// The controls that change what a search reads, and 打开: off while one runs.
const char* const SearchControls[] = {"添加图片", "添加文件夹", "移除原图", "搜索词", "以图搜索", "扫描当前网页",
                                      "页数", "开始查找", "打开", "复查已投诉", "投诉日期从"};

bool Enabled(QWidget* window, const char* name)
{
    for (QWidget* child : window->findChildren<QWidget*>())
        if (child->accessibleName() == QString::fromUtf8(name))
            return child->isEnabled();
    ADD_FAILURE() << "no control " << name;
    return false;
}

TEST_F(RunWindowTest, TheFinderOpensWithTheSetImagesAndTheSellersTicksHold)
{
    RunMainWindow([&] {
        ASSERT_TRUE(WaitUntil(RestoreFinished, 15000));
        Globals& g = G();
        const QString set1 = Picture(QStringLiteral("套图 一.png"), Qt::green);
        const QString set2 = Picture(QStringLiteral("set2.png"), Qt::blue);
        g.Images.SetImagePaths = {FromQt(set1), "", FromQt(set2), "", ""};
        ClickFinderLink();
        ASSERT_TRUE(g.Finder);
        FinderWindow& finder = *g.Finder;
        QWidget* window = finder.Window();
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(window->windowTitle(), QStringLiteral("查找盗图"));
        // Every control carries its name; the originals start as the set images.
        for (const char* name : {"原图", "搜索词", "以图搜索", "扫描当前网页", "页数", "开始查找", "停止", "进度", "状态",
                                 "查找结果", "打开", "加入投诉列表", "导出", "添加图片", "添加文件夹", "移除原图",
                                 "复查已投诉", "复查结果", "投诉日期从", "浏览器", "宝贝页"})
            EXPECT_NE(Named<QWidget>(window, QString::fromUtf8(name)), nullptr) << name;
        EXPECT_EQ(finder.Originals(), (std::vector<QString>{set1, set2}));
        EXPECT_EQ(Named<QListWidget>(window, QStringLiteral("原图"))->count(), 2);
        // Each preview is decoded in the background and comes once.
        EXPECT_TRUE(WaitUntil([&] { return !finder.OriginalIcon(set1).isNull() && !finder.OriginalIcon(set2).isNull(); }));
        EXPECT_EQ(Named<QSpinBox>(window, QStringLiteral("页数"))->value(), 3);
        // A second click brings the same window back.
        ClickFinderLink();
        EXPECT_EQ(g.Finder->Window(), window);

        // No sources: the window says what is missing and searches nothing.
        SearchTab& search = finder.Search();
        search.Start();
        EXPECT_FALSE(search.Running());
        EXPECT_TRUE(finder.StatusText().contains(QStringLiteral("搜索词"))) << finder.StatusText().toStdString();

        // Results arrive in any order and are shown best first; a later word on an item
        // updates its row where it stands; marked items cannot be ticked.
        auto* table = Named<QTableView>(window, QStringLiteral("查找结果"));
        ASSERT_NE(table, nullptr);
        search.ItemFound(Item("501", 40, Verdict::Suspect));
        search.ItemFound(Item("502", 91, Verdict::Copy));
        search.ItemFound(Item("503", 88, Verdict::Copy, ItemMark::Complained));
        search.ItemFound(Item("504", 75, Verdict::Copy));
        EXPECT_EQ(Shown(table), (std::vector<std::string>{"502", "503", "504", "501"}));
        // The seller selects 501, unticks 504 and ticks 501 (a suspect).
        table->setCurrentIndex(table->model()->index(RowOf(table, "501"), FoundItemsModel::Title));
        table->model()->setData(table->model()->index(RowOf(table, "504"), FoundItemsModel::Tick), Qt::Unchecked,
                                Qt::CheckStateRole);
        table->model()->setData(table->model()->index(RowOf(table, "501"), FoundItemsModel::Tick), Qt::Checked,
                                Qt::CheckStateRole);
        // Its item page shows 501 as a copy, and a better picture of 504 comes: both rows
        // move up, the selection stays on 501, and the ticks stay the seller's.
        search.ItemFound(Item("501", 80, Verdict::Copy));
        FoundItem unticked = Item("504", 99, Verdict::Copy);
        search.ItemFound(unticked);
        EXPECT_EQ(Shown(table), (std::vector<std::string>{"504", "502", "503", "501"}));
        EXPECT_EQ(table->model()->rowCount(), 4);
        EXPECT_EQ(table->model()->index(table->currentIndex().row(), FoundItemsModel::Link).data().toString(),
                  QStringLiteral("http://127.0.0.1/item.htm?id=501"));
        EXPECT_EQ(TickOf(table, "504"), Qt::Unchecked);
        EXPECT_EQ(TickOf(table, "501"), Qt::Checked);
        EXPECT_EQ(TickOf(table, "502"), Qt::Checked);
        const QModelIndex marked = table->model()->index(RowOf(table, "503"), FoundItemsModel::Tick);
        EXPECT_EQ(marked.data().toString(), QStringLiteral("已投诉"));
        EXPECT_FALSE(table->model()->flags(marked) & Qt::ItemIsUserCheckable);
        EXPECT_FALSE(table->model()->setData(marked, Qt::Checked, Qt::CheckStateRole));

        g.LinkListEdit.Text("https://item.taobao.com/item.htm?spm=x&id=0502"); // the same item, written otherwise
        EXPECT_EQ(search.AddTickedToLinkBox(), 1);
        // An item without a picture kept has no evidence picture: the status says so once
        // the saving in the background is over, and only then is its link in the box.
        EXPECT_TRUE(WaitUntil([&] { return finder.StatusText().contains(QStringLiteral("证据图片没有保存：501")); }))
            << finder.StatusText().toStdString();
        EXPECT_EQ(g.LinkListEdit.Text(),
                  "https://item.taobao.com/item.htm?spm=x&id=0502\r\nhttp://127.0.0.1/item.htm?id=501\r\n");
        EXPECT_FALSE(QFile::exists(EvidencePath(ProgramDataDirectory(), "501")));
        EXPECT_EQ(search.AddTickedToLinkBox(), 0); // nothing twice
        EXPECT_TRUE(finder.StatusText().contains(QStringLiteral("0 个链接")));
    });
    EXPECT_FALSE(GlobalsExist() && G().Finder && G().Finder->Window()); // closed with the main window
}

// The listing the seller has open shows planted copies of the set images; the own item
// and an item of the history are shown but not ticked; a tick the seller takes away while
// the item's page is still being read stays away; the ticked links go into the box and the
// next run files them.
TEST_F(RunWindowTest, TheOpenListingsCopiesAreFoundAndTheNextRunFilesThem)
{
    const auto original = [](int k) { return planted::Scene(4100 + quint32(k), QSize(800, 800)); };
    const auto jpeg = [](const QImage& picture) { return planted::Encoded(picture, "JPEG", 88); };
    const struct {
        const char* number;
        QImage picture;
    } items[] = {
        {"9200001", planted::Resized(original(0), 0.6)},
        {"9200002", planted::Cropped(original(1), QRectF(0.1, 0.1, 0.6, 0.6))},
        {"9200003", planted::Scene(77, QSize(640, 640))},
        {"9200004", planted::Mirrored(original(0))}, // in the history
        {"9200005", planted::Framed(original(1), 0.1, Qt::white)}, // the seller's own item
    };
    QJsonArray catalog, numbers;
    for (const auto& item : items) {
        const QString path = QStringLiteral("/p/w-%1.jpg").arg(QLatin1String(item.number));
        ASSERT_TRUE(market.ServeFile(path, jpeg(item.picture), QStringLiteral("image/jpeg")));
        QJsonArray gallery{path};
        if (QLatin1String(item.number) == QLatin1String("9200002")) {
            // Its page shows the whole picture, after a picture that takes two seconds to come.
            ASSERT_TRUE(market.ServeFile(QStringLiteral("/p/w-9200002-2.jpg"), jpeg(planted::Resized(original(1), 0.7)),
                                         QStringLiteral("image/jpeg")));
            gallery = {path, QString::fromStdString(market.Url("/__stall?s=2")), QStringLiteral("/p/w-9200002-2.jpg")};
        }
        catalog.append(QJsonObject{{"id", item.number}, {"title", QStringLiteral("同款 %1").arg(QLatin1String(item.number))},
                                   {"picture", path}, {"gallery", gallery}});
        numbers.append(QLatin1String(item.number));
    }
    ASSERT_TRUE(market.SetCatalog(QJsonObject{{"items", catalog}, {"keywords", QJsonObject{{"同款", numbers}}}}));
    ASSERT_TRUE(market.SetHistory({QStringLiteral("商品编号:9200004 2024-06-18 21:40 图片盗用 处理中")}));
    const std::string own = market.Url("/item.htm?id=9200005");
    ASSERT_TRUE(WriteProfileString(G().ConfigPath, "peiz", "my_line", own));
    ASSERT_TRUE(WriteProfileString(G().ConfigPath, "run", "pacing", "fast"));

    std::vector<FoundItem> found;
    std::string box, log;
    int samples = 0, wrongWhileSearching = 0;
    bool ownItemIsACase = true;
    RunMainWindow([&] {
        ASSERT_TRUE(Prepare());
        Globals& g = G();
        QStringList originals;
        for (int k = 0; k < 2; ++k) {
            originals << dir.filePath(QStringLiteral("原图 %1.jpg").arg(k));
            WriteFileBytes(originals.back(), jpeg(original(k)));
        }
        FillInputs(); // what the run uploads
        g.Images.SetImagePaths = {FromQt(originals[0]), "", "", "", ""};
        g.MyLinkEdit.Text(own);
        ClickFinderLink();
        FinderWindow& finder = *g.Finder;
        QWidget* window = finder.Window();
        EXPECT_EQ(finder.Originals().size(), 1u); // the set images when it opened: one is left
        // A picture that breaks after it was added (refused outright when added broken):
        // named in the day's log, left out, the others matched.
        const QString broken = dir.filePath(QStringLiteral("原图 坏.jpg"));
        WriteFileBytes(broken, jpeg(planted::Scene(4999, QSize(400, 400))));
        finder.OriginalsList().Add({originals[1], broken});
        ASSERT_TRUE(WaitUntil([&] { return finder.Originals().size() == 3u; }));
        WriteFileBytes(broken, QByteArray("no picture at all"));
        const QString logs = dir.filePath(QStringLiteral("logs"));
        g.LogFile = std::make_unique<DailyLogFile>(logs);
        // The seller has the listing open and scans it: reading the history must not take
        // that page away.
        ASSERT_EQ(LoadPageAndWait(finder.Browser(), market.SearchUrl(QStringLiteral("同款"))), "");
        Named<QCheckBox>(window, QStringLiteral("扫描当前网页"))->setChecked(true);
        auto* table = Named<QTableView>(window, QStringLiteral("查找结果"));
        QTimer watch;
        bool unticked = false;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (!finder.Search().Running())
                return;
            ++samples;
            for (const char* name : SearchControls)
                wrongWhileSearching += Enabled(window, name);
            wrongWhileSearching += !Enabled(window, "停止");
            // The seller unticks 9200002 as soon as it shows, long before its page is read.
            if (!unticked && RowOf(table, "9200002") >= 0) {
                unticked = table->model()->setData(table->model()->index(RowOf(table, "9200002"), FoundItemsModel::Tick),
                                                   Qt::Unchecked, Qt::CheckStateRole);
            }
        });
        watch.start(10);
        finder.Search().Start();
        ASSERT_TRUE(WaitUntil([&] { return !finder.Search().Running(); }, 300000));
        watch.stop();
        EXPECT_TRUE(unticked);
        for (const char* name : SearchControls)
            EXPECT_TRUE(Enabled(window, name)) << name;
        EXPECT_FALSE(Enabled(window, "停止"));
        found = finder.Search().Results().Items();
        ownItemIsACase = g.Cases && g.Cases->Queries().Case("9200005").has_value();
        const QString dayLog = QString::fromUtf8(ReadFileBytes(DailyLogFile(logs).PathFor(QDate::currentDate())));
        g.LogFile.reset();
        EXPECT_TRUE(dayLog.contains(QStringLiteral("  原图无法使用，已略过：") + broken + QStringLiteral("（"))) << dayLog.toStdString();
        // The item already complained about and the one in the box are counted apart.
        EXPECT_TRUE(finder.StatusText().startsWith(QStringLiteral("查找完毕：盗图 2 个，疑似 0 个（另有 2 个")))
            << FromQt(finder.StatusText());
        // The window's picture as a 1366 × 768 screen shows it maximised, for whoever reads about the finder.
        window->resize(1366, 768 - 55);
        EXPECT_TRUE(WaitUntil([&] { return window->width() == 1366; }));
        const QString shots = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
        QDir().mkpath(shots);
        EXPECT_TRUE(window->grab().save(shots + QStringLiteral("/finder-window.png")));
        g.LinkListEdit.Text("");
        EXPECT_EQ(finder.Search().AddTickedToLinkBox(), 1);
        ASSERT_TRUE(WaitUntil([&] { return finder.StatusText().contains(QStringLiteral("证据图片已保存 1 张")); }))
            << FromQt(finder.StatusText());
        box = g.LinkListEdit.Text();
        // The 证据 button of the first row shows the saved picture.
        auto* button = qobject_cast<QPushButton*>(table->indexWidget(table->model()->index(0, FoundItemsModel::Evidence)));
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->accessibleName(), QStringLiteral("证据图片 9200001"));
        EXPECT_EQ(button->text(), QStringLiteral("查看"));
        button->click();
        QDialog* shown = nullptr;
        for (QDialog* dialog : window->findChildren<QDialog*>())
            shown = dialog->isVisible() ? dialog : shown;
        ASSERT_NE(shown, nullptr);
        EXPECT_FALSE(Named<QLabel>(shown, QStringLiteral("证据图片"))->pixmap().isNull());
        shown->close();
        const QString evidence = EvidencePath(ProgramDataDirectory(), "9200001");
        QFile::remove(shots + QStringLiteral("/evidence.jpg")); // a copy never replaces a file
        QFile::copy(evidence, shots + QStringLiteral("/evidence.jpg"));
        g.LogEdit.Text("");
        static_cast<QPushButton*>(g.StartButton.GetHandle())->click(); // files the box
        log = g.LogEdit.Text();
    });
    EXPECT_GT(samples, 0);
    EXPECT_EQ(wrongWhileSearching, 0);
    std::map<std::string, FoundItem> byNumber;
    for (const FoundItem& item : found)
        byNumber[item.itemNumber] = item;
    ASSERT_EQ(byNumber.size(), 5u);
    EXPECT_EQ(byNumber["9200001"].match.verdict, Verdict::Copy);
    EXPECT_EQ(byNumber["9200002"].match.verdict, Verdict::Copy);
    // Its page's whole picture came after the seller had unticked it: still unticked.
    EXPECT_NE(byNumber["9200002"].pictureUrl.find("/p/w-9200002-2.jpg"), std::string::npos) << byNumber["9200002"].pictureUrl;
    EXPECT_FALSE(byNumber["9200002"].ticked);
    EXPECT_TRUE(byNumber["9200001"].ticked);
    EXPECT_NE(byNumber["9200003"].match.verdict, Verdict::Copy);
    EXPECT_EQ(byNumber["9200004"].mark, ItemMark::Complained);
    EXPECT_EQ(byNumber["9200005"].mark, ItemMark::OwnItem);
    EXPECT_FALSE(ownItemIsACase);
    EXPECT_FALSE(byNumber["9200004"].ticked || byNumber["9200005"].ticked);
    EXPECT_EQ(box, byNumber["9200001"].link + "\r\n");
    // The added link has its evidence picture, naming its original; the others none.
    const QString path = EvidencePath(ProgramDataDirectory(), "9200001");
    EXPECT_EQ(CheckEvidenceFile(path).state, EvidenceCheck::State::Usable);
    EXPECT_EQ(EvidenceOriginal(ProgramDataDirectory(), "9200001"), byNumber["9200001"].match.originalName);
    EXPECT_TRUE(log.find(EvidenceUsedLine("9200001.jpg")) != std::string::npos) << log;
    for (const char* number : {"9200002", "9200003", "9200004", "9200005"})
        EXPECT_FALSE(QFile::exists(EvidencePath(ProgramDataDirectory(), number))) << number;
    // The finds file of the search is there.
    EXPECT_FALSE(QDir(ProgramDataDirectory() + QStringLiteral("/finds")).entryList(QDir::Files).isEmpty());
    std::vector<std::string> filed;
    for (const QJsonValue& submission : Submissions())
        filed.push_back(FromQt(submission[QStringLiteral("fields")][QStringLiteral("toMemberItemUrl")].toString()));
    EXPECT_EQ(filed, (std::vector<std::string>{byNumber["9200001"].link})) << log;
}

// 停止 while the complaint history is still loading ends the search at once and says so,
// its (empty) finds file saved; closing the window at that moment ends it too, and
// nothing of it starts afterwards. A history that does not load is said, and the search
// goes on without its marks.
TEST_F(RunWindowTest, StopAndCloseEndTheSearchWhileTheHistoryLoadsAndAFailedHistoryIsSaid)
{
    QJsonArray catalog;
    const QByteArray picture = planted::Encoded(planted::Scene(91, QSize(400, 400)), "JPEG", 85);
    ASSERT_TRUE(market.ServeFile(QStringLiteral("/p/s-1.jpg"), picture, QStringLiteral("image/jpeg")));
    catalog.append(QJsonObject{{"id", "9300001"}, {"title", QStringLiteral("杯子")}, {"picture", "/p/s-1.jpg"}});
    ASSERT_TRUE(market.SetCatalog(QJsonObject{{"items", catalog}}));
    RunMainWindow([&] {
        ASSERT_TRUE(Prepare());
        Globals& g = G();
        g.Images.SetImagePaths = {FromQt(Picture(QStringLiteral("set.png"), Qt::green)), "", "", "", ""};
        ClickFinderLink();
        FinderWindow& finder = *g.Finder;
        Named<QLineEdit>(finder.Window(), QStringLiteral("搜索词"))->setText(QStringLiteral("杯子"));
        ASSERT_TRUE(WaitUntil([&] { return !finder.Browser().Page()->LoadInProgress(); })); // its start page
        const int searches = market.State()["searches"].toArray().size();
        // Pages now finish loading only after 30 s (a picture in them is held back).
        ASSERT_TRUE(market.SetScenario(QStringLiteral("slow-page"), 30));
        const auto browserStalls = [&] { return market.State()["stalls"].toObject()["browser"].toObject(); };

        finder.Search().Start();
        ASSERT_TRUE(finder.Search().Running());
        ASSERT_TRUE(WaitUntil([&] { return browserStalls()["begun"].toInt() == 1; }));
        EXPECT_EQ(finder.StatusText(), QStringLiteral("正在读取投诉记录"));
        Named<QPushButton>(finder.Window(), QStringLiteral("停止"))->click();
        EXPECT_FALSE(finder.Search().Running());
        EXPECT_TRUE(finder.StatusText().startsWith(QStringLiteral("查找已停止：盗图 0 个，疑似 0 个。已保存："))) << FromQt(finder.StatusText());
        EXPECT_EQ(QDir(ProgramDataDirectory() + QStringLiteral("/finds")).entryList(QDir::Files).size(), 1);
        EXPECT_TRUE(WaitUntil([&] { return browserStalls()["closed"].toInt() == 1; })); // the load was given up

        finder.Search().Start();
        ASSERT_TRUE(WaitUntil([&] { return browserStalls()["begun"].toInt() == 2; }));
        finder.Window()->close();
        EXPECT_FALSE(finder.Search().Running());
        EXPECT_TRUE(WaitUntil([&] { return browserStalls()["closed"].toInt() == 2; }));
        EXPECT_EQ(market.State()["searches"].toArray().size(), searches); // no search page was ever asked for

        // The history answers HTTP 500: the search goes on without it, and says so.
        ASSERT_TRUE(market.SetScenario(QStringLiteral("slow-page"), QJsonValue::Null));
        ASSERT_TRUE(market.SetScenario(QStringLiteral("history-status"), 500));
        ClickFinderLink();
        finder.Search().Start();
        ASSERT_TRUE(WaitUntil([&] { return !finder.Search().Running(); }, 120000));
        EXPECT_EQ(finder.Search().Results().rowCount(), 1);
        EXPECT_TRUE(finder.StatusText().startsWith(QStringLiteral("查找完毕：盗图 0 个，疑似 0 个；投诉记录读不到：HTTP 500。已保存：")))
            << FromQt(finder.StatusText());
    });
}

// A shop the seller allowed (a distributor) is recognised wherever its shop shows, on the
// listing or only on the item page: its copies are marked 授权店铺, never ticked, never handed
// to the link box, and their cases are 授权 in the book.
TEST_F(RunWindowTest, AnAuthorisedShopsCopiesAreMarkedAndNeverAdded)
{
    const QImage original = planted::Scene(5400, QSize(800, 800));
    const auto jpeg = [](const QImage& picture) { return planted::Encoded(picture, "JPEG", 88); };
    const struct {
        const char* number;
        QImage picture;
        const char* shop;
        const char* shopId;
    } items[] = {
        {"9700000", planted::Resized(original, 0.6), "别人家", "300009"},        // its card links its shop's host
        {"9700001", planted::Scene(88, QSize(500, 500)), "路人店", "300008"},
        {"9700002", planted::Mirrored(original), "经销商旗舰店", "300001"},       // its card carries the seller id
        {"9700003", planted::Framed(original, 0.1, Qt::white), "经销商旗舰店", "300001"}, // only its page tells
        {"9700004", planted::Resized(original, 0.8), "我的二店", "300004"}, // the seller's own other shop
    };
    QJsonArray catalog;
    for (const auto& item : items) {
        const QString path = QStringLiteral("/p/a-%1.jpg").arg(QLatin1String(item.number));
        ASSERT_TRUE(market.ServeFile(path, jpeg(item.picture), QStringLiteral("image/jpeg")));
        catalog.append(QJsonObject{{"id", item.number}, {"title", QStringLiteral("同款")}, {"picture", path},
                                   {"gallery", QJsonArray{path}}, {"shop", QString::fromUtf8(item.shop)},
                                   {"shop_id", QLatin1String(item.shopId)}});
    }
    ASSERT_TRUE(market.SetCatalog(QJsonObject{{"items", catalog}}));
    RunMainWindow([&] {
        ASSERT_TRUE(Prepare());
        Globals& g = G();
        const QString path = dir.filePath(QStringLiteral("原图.jpg"));
        WriteFileBytes(path, jpeg(original));
        g.Images.SetImagePaths = {FromQt(path), "", "", "", ""};
        ASSERT_TRUE(g.Cases && g.Cases->IsOpen());
        QString problem;
        ASSERT_TRUE(g.Cases->AddAuthorisedShop("300001", "经销商", &problem)) << FromQt(problem);
        ASSERT_TRUE(g.Cases->AddShop("300004", "我的二店", ShopKind::Own, &problem)) << FromQt(problem);
        ClickFinderLink();
        FinderWindow& finder = *g.Finder;
        Named<QLineEdit>(finder.Window(), QStringLiteral("搜索词"))->setText(QStringLiteral("同款"));
        // The seller presses 加入投诉列表 again and again while the search runs: only what it
        // has settled goes, never a copy whose shop is still to be told.
        g.LinkListEdit.Text("");
        QTimer presses;
        int pressed = 0;
        QObject::connect(&presses, &QTimer::timeout, [&] {
            if (finder.Search().Running()) {
                finder.Search().AddTickedToLinkBox();
                ++pressed;
            }
        });
        presses.start(20);
        finder.Search().Start();
        ASSERT_TRUE(WaitUntil([&] { return !finder.Search().Running(); }, 120000));
        presses.stop();
        EXPECT_GT(pressed, 0);
        EXPECT_TRUE(WaitUntil([&] { return finder.HandOver().Waiting() == 0; }));
        for (const char* number : {"9700002", "9700003", "9700004"})
            EXPECT_EQ(g.LinkListEdit.Text().find(number), std::string::npos) << number << " " << g.LinkListEdit.Text();
        std::map<std::string, FoundItem> found;
        for (const FoundItem& item : finder.Search().Results().Items())
            found[item.itemNumber] = item;
        ASSERT_EQ(found.size(), 5u);
        EXPECT_EQ(found["9700004"].mark, ItemMark::OwnShop);
        EXPECT_FALSE(found["9700004"].ticked);
        EXPECT_FALSE(g.Cases->Queries().Case("9700004")); // the seller's own listing is no case
        for (const char* number : {"9700002", "9700003"}) {
            EXPECT_EQ(found[number].match.verdict, Verdict::Copy) << number;
            EXPECT_EQ(found[number].mark, ItemMark::AuthorisedShop) << number;
            EXPECT_FALSE(found[number].ticked) << number;
        }
        EXPECT_TRUE(found["9700000"].ticked);
        auto* table = Named<QTableView>(finder.Window(), QStringLiteral("查找结果"));
        const QModelIndex tick = table->model()->index(RowOf(table, "9700003"), FoundItemsModel::Tick);
        EXPECT_EQ(tick.data().toString(), QStringLiteral("授权店铺"));
        EXPECT_FALSE(table->model()->flags(tick) & Qt::ItemIsUserCheckable);

        g.LinkListEdit.Text("");
        EXPECT_EQ(finder.Search().AddTickedToLinkBox(), 1);
        EXPECT_TRUE(WaitUntil([&] { return finder.HandOver().Waiting() == 0; }));
        // Even handed over on purpose, the authorised shop's copy does not go in.
        FoundItem forced = found["9700002"];
        forced.ticked = true;
        EXPECT_TRUE(finder.HandOver().AddFound({forced}, "", {}).empty());
        EXPECT_TRUE(finder.HandOver().AddLinks({{"9700003", found["9700003"].link}}).empty());
        EXPECT_EQ(g.LinkListEdit.Text(), found["9700000"].link + "\r\n");
        for (const char* number : {"9700002", "9700003"}) {
            const std::optional<CaseRow> known = g.Cases->Queries().Case(number);
            ASSERT_TRUE(known) << number;
            EXPECT_EQ(known->status, CaseStatus::Authorised) << number;
        }
        EXPECT_EQ(g.Cases->Queries().Case("9700000")->status, CaseStatus::ToFile);

        // The 案件 tab shows them, for whoever reads about the case book.
        auto* tabs = Named<QTabWidget>(finder.Window(), QStringLiteral("结果"));
        ASSERT_NE(tabs, nullptr);
        ASSERT_NE(finder.Cases(), nullptr);
        tabs->setCurrentWidget(finder.Cases());
        finder.Cases()->Refresh();
        EXPECT_TRUE(WaitUntil([&] { return finder.Cases()->Model().rowCount() == 3; }));
        finder.Window()->resize(1366, 768 - 55);
        EXPECT_TRUE(WaitUntil([&] { return finder.Window()->width() == 1366; }));
        const QString shots = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
        QDir().mkpath(shots);
        EXPECT_TRUE(finder.Window()->grab().save(shots + QStringLiteral("/cases-tab.png")));
    });
}

} // namespace
