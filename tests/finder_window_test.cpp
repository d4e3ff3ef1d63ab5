// The finder's window, opened from the real main window: its controls, its table as
// the search fills it, and the hand-over of the ticked links to the link box.
#include <QCheckBox>
#include <QJsonArray>
#include <QJsonObject>
#include <map>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>
#include <QTableWidget>

#include <QDialog>
#include <QDir>

#include "base/ProfileFile.h"
#include "find/PageLoad.h"
#include "images/EvidenceFile.h"
#include "run/ComplaintForm.h"
#include "shell/FinderWindow.h"
#include "support/PlantedCopies.h"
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

template <typename T>
T* Named(QWidget* window, const QString& name)
{
    for (T* widget : window->findChildren<T*>())
        if (widget->accessibleName() == name)
            return widget;
    return nullptr;
}

TEST_F(RunWindowTest, TheFinderOpensWithTheSetImagesAndHandsTheTickedLinksToTheLinkBoxOnce)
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
        for (const char* name : {"原图", "搜索词", "以图搜索", "扫描当前网页", "页数", "开始查找", "停止", "进度",
                                 "查找结果", "打开", "加入投诉列表", "导出", "添加图片", "添加文件夹"}) {
            bool found = false;
            for (QWidget* child : window->findChildren<QWidget*>())
                found = found || child->accessibleName() == QString::fromUtf8(name);
            EXPECT_TRUE(found) << name;
        }
        EXPECT_EQ(finder.Originals(), (std::vector<QString>{set1, set2}));
        EXPECT_EQ(Named<QListWidget>(window, QStringLiteral("原图"))->count(), 2);
        EXPECT_EQ(Named<QSpinBox>(window, QStringLiteral("页数"))->value(), 3);
        // A second click brings the same window back.
        ClickFinderLink();
        EXPECT_EQ(g.Finder->Window(), window);

        // No sources: the window says what is missing and searches nothing.
        finder.StartSearch();
        EXPECT_FALSE(finder.Searching());
        EXPECT_TRUE(finder.StatusText().contains(QStringLiteral("搜索词"))) << finder.StatusText().toStdString();

        // Results arrive in any order and are shown best first; a later word on an item
        // replaces its row; marked items cannot be ticked.
        finder.ItemFound(Item("501", 40, Verdict::Suspect));
        finder.ItemFound(Item("502", 91, Verdict::Copy));
        finder.ItemFound(Item("503", 88, Verdict::Copy, ItemMark::Complained));
        finder.ItemFound(Item("504", 75, Verdict::Copy));
        finder.ItemFound(Item("501", 80, Verdict::Copy)); // its item page showed a copy
        auto* table = Named<QTableWidget>(window, QStringLiteral("查找结果"));
        ASSERT_NE(table, nullptr);
        ASSERT_EQ(table->rowCount(), 4);
        const char* order[] = {"502", "503", "501", "504"};
        for (int row = 0; row < 4; ++row)
            EXPECT_TRUE(table->item(row, 5)->text().endsWith(QString::fromLatin1(order[row]))) << row;
        EXPECT_EQ(table->item(1, 0)->text(), QStringLiteral("已投诉"));
        EXPECT_FALSE(table->item(1, 0)->flags() & Qt::ItemIsUserCheckable);
        EXPECT_EQ(table->item(3, 4)->text(), QStringLiteral("盗图"));
        // The seller unticks one.
        table->item(3, 0)->setCheckState(Qt::Unchecked);

        g.LinkListEdit.Text("https://item.taobao.com/item.htm?spm=x&id=0502"); // the same item, written otherwise
        EXPECT_EQ(finder.AddTickedToLinkBox(), 1);
        EXPECT_EQ(g.LinkListEdit.Text(),
                  "https://item.taobao.com/item.htm?spm=x&id=0502\r\nhttp://127.0.0.1/item.htm?id=501\r\n");
        // An item without a picture kept has no evidence picture: the status says so.
        EXPECT_TRUE(finder.StatusText().contains(QStringLiteral("证据图片没有保存：501"))) << finder.StatusText().toStdString();
        EXPECT_FALSE(QFile::exists(EvidencePath(ProgramDataDirectory(), "501")));
        EXPECT_EQ(finder.AddTickedToLinkBox(), 0); // nothing twice
        EXPECT_TRUE(finder.StatusText().contains(QStringLiteral("0 个链接")));
    });
    EXPECT_FALSE(GlobalsExist() && G().Finder && G().Finder->Window()); // closed with the main window
}

// The listing the seller has open shows planted copies of the set images; the own item
// and an item of the history are shown but not ticked; the ticked ones go into the box
// and the next run files them.
TEST_F(RunWindowTest, TheOpenListingsCopiesAreFoundAndTheNextRunFilesThem)
{
    const auto original = [](int k) { return planted::Scene(4100 + quint32(k), QSize(800, 800)); };
    const auto jpeg = [](const QImage& picture) { return planted::Encoded(picture, "JPEG", 88); };
    const struct {
        const char* number;
        QImage picture;
    } items[] = {
        {"9200001", planted::Resized(original(0), 0.6)},
        {"9200002", planted::Cropped(original(1), QRectF(0.1, 0.1, 0.7, 0.7))},
        {"9200003", planted::Scene(77, QSize(640, 640))},
        {"9200004", planted::Mirrored(original(0))}, // in the history
        {"9200005", planted::Framed(original(1), 0.1, Qt::white)}, // the seller's own item
    };
    QJsonArray catalog, numbers;
    for (const auto& item : items) {
        const QString path = QStringLiteral("/p/w-%1.jpg").arg(QLatin1String(item.number));
        ASSERT_TRUE(market.ServeFile(path, jpeg(item.picture), QStringLiteral("image/jpeg")));
        catalog.append(QJsonObject{{"id", item.number}, {"title", QStringLiteral("同款 %1").arg(QLatin1String(item.number))},
                                   {"picture", path}, {"gallery", QJsonArray{path}}});
        numbers.append(QLatin1String(item.number));
    }
    ASSERT_TRUE(market.SetCatalog(QJsonObject{{"items", catalog}, {"keywords", QJsonObject{{"同款", numbers}}}}));
    ASSERT_TRUE(market.SetHistory({QStringLiteral("商品编号:9200004 2024-06-18 21:40 图片盗用 处理中")}));
    const std::string own = market.Url("/item.htm?id=9200005");
    ASSERT_TRUE(WriteProfileString(G().ConfigPath, "peiz", "my_line", own));
    ASSERT_TRUE(WriteProfileString(G().ConfigPath, "run", "pacing", "fast"));

    std::vector<FoundItem> found;
    std::string box, log;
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
        EXPECT_EQ(finder.Originals().size(), 1u); // the set images when it opened: one is left
        finder.AddOriginals({originals[1]});
        // The seller has the listing open and scans it: reading the history first must
        // not take that page away.
        ASSERT_EQ(LoadPage(finder.Browser(), market.SearchUrl(QStringLiteral("同款"))), "");
        Named<QCheckBox>(finder.Window(), QStringLiteral("扫描当前网页"))->setChecked(true);
        finder.StartSearch(); // returns when the search is over
        EXPECT_FALSE(finder.Searching());
        found = finder.Items();
        // The window's picture, for whoever reads about the finder.
        const QString shots = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
        QDir().mkpath(shots);
        EXPECT_TRUE(finder.Window()->grab().save(shots + QStringLiteral("/finder-window.png")));
        g.LinkListEdit.Text("");
        EXPECT_EQ(finder.AddTickedToLinkBox(), 2);
        box = g.LinkListEdit.Text();
        // The 证据 button of the first row shows the saved picture.
        auto* table = Named<QTableWidget>(finder.Window(), QStringLiteral("查找结果"));
        auto* button = qobject_cast<QPushButton*>(table->cellWidget(0, table->columnCount() - 1));
        ASSERT_NE(button, nullptr);
        EXPECT_TRUE(button->accessibleName().startsWith(QStringLiteral("证据图片")));
        button->click();
        QDialog* shown = nullptr;
        for (QDialog* dialog : finder.Window()->findChildren<QDialog*>())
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
    std::map<std::string, FoundItem> byNumber;
    for (const FoundItem& item : found)
        byNumber[item.itemNumber] = item;
    ASSERT_EQ(byNumber.size(), 5u);
    EXPECT_EQ(byNumber["9200001"].match.verdict, Verdict::Copy);
    EXPECT_EQ(byNumber["9200002"].match.verdict, Verdict::Copy);
    EXPECT_NE(byNumber["9200003"].match.verdict, Verdict::Copy);
    EXPECT_EQ(byNumber["9200004"].mark, ItemMark::Complained);
    EXPECT_EQ(byNumber["9200005"].mark, ItemMark::OwnItem);
    EXPECT_FALSE(byNumber["9200004"].ticked || byNumber["9200005"].ticked);
    EXPECT_EQ(box, byNumber["9200001"].link + "\r\n" + byNumber["9200002"].link + "\r\n");
    // The added links have their evidence pictures, each naming its original; the others none.
    for (const char* number : {"9200001", "9200002"}) {
        const QString path = EvidencePath(ProgramDataDirectory(), number);
        EXPECT_EQ(CheckEvidenceFile(path).state, EvidenceCheck::State::Usable) << number;
        EXPECT_EQ(EvidenceOriginal(ProgramDataDirectory(), number), byNumber[number].match.originalName) << number;
        EXPECT_TRUE(log.find(EvidenceUsedLine(std::string(number) + ".jpg")) != std::string::npos) << log;
    }
    for (const char* number : {"9200003", "9200004", "9200005"})
        EXPECT_FALSE(QFile::exists(EvidencePath(ProgramDataDirectory(), number))) << number;
    // The finds file of the search is there.
    EXPECT_FALSE(QDir(ProgramDataDirectory() + QStringLiteral("/finds")).entryList(QDir::Files).isEmpty());
    std::vector<std::string> filed;
    for (const QJsonValue& submission : Submissions())
        filed.push_back(FromQt(submission[QStringLiteral("fields")][QStringLiteral("toMemberItemUrl")].toString()));
    std::sort(filed.begin(), filed.end());
    EXPECT_EQ(filed, (std::vector<std::string>{byNumber["9200001"].link, byNumber["9200002"].link})) << log;
}

} // namespace
