// The finder's window, opened from the real main window: its controls, its table as
// the search fills it, and the hand-over of the ticked links to the link box.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>
#include <QTableWidget>

#include "shell/FinderWindow.h"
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
        EXPECT_EQ(finder.AddTickedToLinkBox(), 0); // nothing twice
        EXPECT_TRUE(finder.StatusText().contains(QStringLiteral("0 个链接")));
    });
    EXPECT_FALSE(GlobalsExist() && G().Finder && G().Finder->Window()); // closed with the main window
}

} // namespace
