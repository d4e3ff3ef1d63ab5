// The finder's window at the sizes sellers' screens have: every column of its tables
// whole, enough rows, the browsers beside them; each tab's own progress and status; what
// it refuses and why; and what it writes to the day's log.
#include <QAbstractButton>
#include <QCheckBox>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

#include "base/DailyLogFile.h"
#include "finderui/CaseTableModel.h"
#include "finderui/CasesTab.h"
#include "finderui/FinderWindow.h"
#include "finderui/FoundItemsModel.h"
#include "finderui/OriginalsPicker.h"
#include "finderui/RecheckTab.h"
#include "finderui/SearchTab.h"
#include "finderui/WorkProgress.h"
#include "support/FileDialogUser.h"
#include "support/NamedWidget.h"
#include "support/RunWindow.h"

namespace {

// The window's inside, maximised on these screens under a window manager with a title
// bar and a panel.
const QSize Laptop(1366, 768 - 55);
const QSize Desktop(1920, 1080 - 55);

void ClickFinderLink()
{
    auto* link = qobject_cast<QLabel*>(WindowBase::FindDialogItem(G().MainWindowHandle, 1017));
    ASSERT_NE(link, nullptr);
    emit link->linkActivated(QStringLiteral("#0"));
}

void Click(QWidget* widget)
{
    ASSERT_NE(widget, nullptr);
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

// Every column's header shows whole, inside the table's visible width.
void ExpectWholeColumns(QTableView* table, const QSize& size)
{
    QHeaderView* header = table->horizontalHeader();
    for (int column = 0; column < header->count(); ++column) {
        const QString name = table->model()->headerData(column, Qt::Horizontal).toString();
        EXPECT_GE(header->sectionSize(column), header->sectionSizeHint(column))
            << table->accessibleName().toStdString() << " " << name.toStdString() << " at " << size.width();
        EXPECT_LE(header->sectionViewportPosition(column) + header->sectionSize(column), table->viewport()->width())
            << table->accessibleName().toStdString() << " " << name.toStdString() << " at " << size.width();
    }
}

int RowsShown(QTableView* table)
{
    return table->viewport()->height() / table->verticalHeader()->defaultSectionSize();
}

FoundItem Item(const std::string& number)
{
    FoundItem item;
    item.itemNumber = number;
    item.link = "http://127.0.0.1/item.htm?id=" + number;
    item.title = "商品 " + number;
    item.match.similarity = 90;
    item.match.verdict = Verdict::Copy;
    item.ticked = true;
    return item;
}

TEST_F(RunWindowTest, TheFinderFitsLaptopAndDesktopScreens)
{
    RunMainWindow([&] {
        Globals& g = G();
        g.Images.SetImagePaths = {FromQt(Picture(QStringLiteral("一.png"), Qt::green)), "",
                                  FromQt(Picture(QStringLiteral("二.png"), Qt::blue)), "", ""};
        ClickFinderLink();
        ASSERT_TRUE(g.Finder);
        FinderWindow& finder = *g.Finder;
        QWidget* window = finder.Window();
        auto* tabs = Named<QTabWidget>(window, QStringLiteral("结果"));
        ASSERT_NE(tabs, nullptr);
        ASSERT_NE(finder.Cases(), nullptr);
        EXPECT_EQ(Named<QLabel>(window, QStringLiteral("原图数量"))->text(), QStringLiteral("原图 2 张"));
        const struct {
            QSize size;
            int rows;
        } screens[] = {{Laptop, 8}, {Desktop, 15}};
        for (const auto& [size, rows] : screens) {
            window->resize(size);
            ASSERT_TRUE(WaitUntil([&] { return window->size() == size; }));
            QTableView* cases = Named<QTableView>(finder.Cases(), QStringLiteral("案件"));
            const std::pair<QWidget*, QTableView*> pages[] = {{finder.Search().Page(), finder.Search().Table()},
                                                              {finder.Recheck().Page(), finder.Recheck().Table()},
                                                              {finder.Cases(), cases}};
            for (const auto& [page, table] : pages) {
                tabs->setCurrentWidget(page);
                ASSERT_TRUE(WaitUntil([&] { return table->isVisible() && table->viewport()->width() > 0; }));
                QCoreApplication::processEvents();
                ExpectWholeColumns(table, size);
                if (table != cases) {
                    EXPECT_GE(RowsShown(table), rows) << table->accessibleName().toStdString() << " at " << size.width();
                }
            }
            // The case book's dates whole, and its shop-name field wide enough to type in.
            const QString date = QStringLiteral("2026-12-18 14:03");
            for (int column : {CaseTableModel::StatusDate, CaseTableModel::LastFiled, CaseTableModel::FirstSeen})
                EXPECT_GT(cases->columnWidth(column), cases->fontMetrics().horizontalAdvance(date)) << column;
            EXPECT_GE(Named<QLineEdit>(finder.Cases(), QStringLiteral("店铺名称"))->width(), 150);
            // The browsers stay on screen beside the tables, and take what is left.
            for (BrowserView* view : {&finder.Browser(), &finder.ItemBrowser()}) {
                QWidget* shown = view->GetHandle();
                EXPECT_TRUE(shown->isVisible());
                EXPECT_GE(shown->width(), 250) << size.width();
                EXPECT_GE(shown->height(), 150) << size.width();
            }
            EXPECT_GE(finder.Browser().GetHandle()->width(), size.width() > 1500 ? 700 : 250);
        }

        // The window as a laptop shows it, after a search, for whoever reads about it.
        window->resize(Laptop);
        tabs->setCurrentIndex(0);
        for (const char* number : {"9100001", "9100002", "9100003"})
            finder.Search().ItemFound(Item(number));
        const QString shots = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
        QDir().mkpath(shots);
        ASSERT_TRUE(WaitUntil([&] { return window->size() == Laptop; }));
        EXPECT_TRUE(window->grab().save(shots + QStringLiteral("/finder-1366.png")));
    });
}

TEST(WorkProgressText, CountsAndTimeLeftReadAsTheSellerReadsThem)
{
    const struct {
        const char* label;
        int done, total;
        qint64 elapsedMs;
        const char* text;
    } cases[] = {
        {"以图搜图", 12, 2005, 72000, "以图搜图 12 / 2,005，约剩 3 小时"}, // 6 s an original
        {"准备原图", 0, 5000, 3000, "准备原图 0 / 5,000"},               // no pace yet
        {"准备原图", 1234, 5000, 5000, "准备原图 1,234 / 5,000，约剩 16 秒"},
        {"复查", 3, 7, 90000, "复查 3 / 7，约剩 2 分钟"},
        {"复查", 7, 7, 90000, "复查 7 / 7"},
        {"以图搜图", 1, 2, 10, "以图搜图 1 / 2，约剩 1 秒"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WorkProgress::Text(QString::fromUtf8(c.label), c.done, c.total,
                                     WorkProgress::SecondsLeft(c.elapsedMs, c.done, c.total)),
                  QString::fromUtf8(c.text));
    EXPECT_EQ(WorkProgress::Count(1234567), QStringLiteral("1,234,567"));
}

// A file that is not a picture is refused as the seller adds it, by name and why; each
// tab keeps its own progress; a long search by picture asks first; a hand-over that adds
// nothing says why; the search writes its start and end to the day's log.
TEST_F(RunWindowTest, TheFinderTellsTheSellerWhatItRefusesAndHowFarItIs)
{
    RunMainWindow([&] {
        Globals& g = G();
        const QString logs = dir.filePath(QStringLiteral("logs"));
        g.LogFile = std::make_unique<DailyLogFile>(logs);
        g.Images.SetImagePaths = {FromQt(Picture(QStringLiteral("set.png"), Qt::green)), "", "", "", ""};
        ClickFinderLink();
        ASSERT_TRUE(g.Finder);
        FinderWindow& finder = *g.Finder;
        QWidget* window = finder.Window();
        window->resize(Laptop);

        WriteFileBytes(dir.filePath(QStringLiteral("fake.jpg")), "这不是图片，只是名字像\n");
        Picture(QStringLiteral("好.png"), Qt::yellow);
        {
            FileDialogUser user(dir.path(), {QStringLiteral("fake.jpg"), QStringLiteral("好.png")});
            Click(Named<QPushButton>(window, QStringLiteral("添加图片")));
            ASSERT_TRUE(WaitUntil([&] { return finder.Originals().size() == 2; }));
        }
        EXPECT_EQ(finder.Originals().back(), dir.filePath(QStringLiteral("好.png")));
        EXPECT_EQ(Named<QLabel>(window, QStringLiteral("原图数量"))->text(), QStringLiteral("原图 2 张"));
        const QString refused = Named<QLabel>(window, QStringLiteral("原图状态"))->text();
        EXPECT_TRUE(refused.contains(QStringLiteral("fake.jpg（不是图片"))) << refused.toStdString();

        // The search by picture's count stays on its own tab.
        FinderProgress progress;
        progress.pictureSearches = 12;
        progress.pictureSearchTotal = 2005;
        finder.Search().Progress(progress);
        EXPECT_TRUE(finder.Search().ProgressText().startsWith(QStringLiteral("以图搜图 12 / 2,005"))) << finder.Search().ProgressText().toStdString();
        EXPECT_EQ(finder.Recheck().ProgressText(), QString());

        // Over a hundred originals: the seller hears how long it takes and may say no.
        std::vector<QString> many;
        for (int k = 0; k < 101; ++k) {
            many.push_back(dir.filePath(QStringLiteral("many-%1.png").arg(k)));
            QFile::copy(dir.filePath(QStringLiteral("set.png")), many.back());
        }
        finder.OriginalsList().Add(many);
        ASSERT_EQ(finder.Originals().size(), 103u);
        Click(Named<QCheckBox>(window, QStringLiteral("以图搜索")));
        Click(Named<QPushButton>(window, QStringLiteral("开始查找")));
        ASSERT_TRUE(WaitUntil([&] { return finder.Search().LongSearchBox() && finder.Search().LongSearchBox()->isVisible(); }));
        QMessageBox* box = finder.Search().LongSearchBox();
        EXPECT_TRUE(box->text().contains(QStringLiteral("103 张原图"))) << box->text().toStdString();
        EXPECT_TRUE(box->text().contains(QStringLiteral("共约 11 分钟"))) << box->text().toStdString();
        Click(Named<QPushButton>(box, QStringLiteral("取消")));
        ASSERT_TRUE(WaitUntil([&] { return !finder.Search().LongSearchBox() || !finder.Search().LongSearchBox()->isVisible(); }));
        EXPECT_FALSE(finder.Search().Running());
        EXPECT_EQ(finder.Search().StatusText(), QStringLiteral("以图搜图没有开始"));
        Click(Named<QCheckBox>(window, QStringLiteral("以图搜索")));

        // A keyword search started and stopped: both ends reach the day's log.
        Named<QLineEdit>(window, QStringLiteral("搜索词"))->setText(QStringLiteral("同款"));
        Click(Named<QPushButton>(window, QStringLiteral("开始查找")));
        ASSERT_TRUE(finder.Search().Running());
        Click(Named<QPushButton>(window, QStringLiteral("停止")));
        ASSERT_TRUE(WaitUntil([&] { return !finder.Search().Running(); }));

        // A found item whose link is in the box already: nothing goes in, and the seller hears why.
        finder.Search().ItemFound(Item("9200001"));
        g.LinkListEdit.Text(Item("9200001").link + "\r\n");
        Click(Named<QPushButton>(finder.Search().Page(), QStringLiteral("加入投诉列表")));
        ASSERT_TRUE(WaitUntil([&] { return finder.Search().StatusText().contains(QStringLiteral("0 个链接")); }));
        EXPECT_TRUE(finder.Search().StatusText().contains(QStringLiteral("1 个已经在投诉列表里"))) << finder.Search().StatusText().toStdString();

        const QString log = QString::fromUtf8(ReadFileBytes(DailyLogFile(logs).PathFor(QDate::currentDate())));
        for (const char* line : {"查找开始：原图 103 张，搜索词“同款”", "查找结束：看了 0 个宝贝；查找已停止：盗图 0 个",
                                 "查找结果加入投诉列表：勾选 1 个，加入 0 个（1 个已经在投诉列表里）"})
            EXPECT_TRUE(log.contains(QString::fromUtf8(line))) << line << "\n" << log.toStdString();
        g.LogFile.reset();
    });
}

} // namespace
