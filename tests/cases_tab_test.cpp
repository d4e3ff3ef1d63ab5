// The 案件 tab on a small real book, offscreen: the counts, the filters, the export's
// bytes, 再次投诉 through the link box's callback, the authorised shops, the chart and
// the table's paging.
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSqlQuery>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "cases/BookConnection.h"
#include "cases/CaseBook.h"
#include "finderui/AuthorisedShopsEditor.h"
#include "finderui/CaseChart.h"
#include "finderui/CaseTableModel.h"
#include "finderui/CasesTab.h"
#include "support/CaseFixtures.h"
#include "support/NamedWidget.h"
#include "support/TestSupport.h"

namespace {

std::vector<std::string> Items(const CaseTableModel& model)
{
    std::vector<std::string> items;
    for (int row = 0; row < model.rowCount(); ++row)
        items.push_back(model.RowAt(row)->item);
    return items;
}

std::vector<std::string> ShopLines(QListWidget& list)
{
    std::vector<std::string> lines;
    for (int row = 0; row < list.count(); ++row)
        lines.push_back(list.item(row)->text().toStdString());
    return lines;
}

const ShopRef ShopA{"11", "https://shop11.example.com/", "甲店"};
const ShopRef ShopB{"12", "", "乙店"};
const ShopRef ShopC{"", "https://store.example.com/shop.htm?user_id=13", "丙店"};
const ShopRef ShopD{"14", "", "经销商"};

class CasesTabTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        WriteFileBytes(ConfigPath(), "[find]\r\nrefile_days=7\r\n");
        ASSERT_TRUE(book.Open(dir.path()));
        ASSERT_TRUE(WaitUntil([&] { return !book.Busy(); }));
        // A case: found `found` days ago, filed (accepted) `filed` days ago, re-checked `checked` days ago.
        auto add = [&](const char* item, const ShopRef& shop, int found, int filed, int checked, const char* outcome) {
            batch.found.push_back(FindOf(item, Ago(found), "盗图", 80, shop));
            if (filed >= 0)
                batch.filings.push_back(FilingOf(item, Ago(filed)));
            if (checked >= 0)
                batch.rechecks.push_back(RecheckOf(item, Ago(checked), outcome));
        };
        add("1", ShopA, 30, 20, 10, "仍在盗用"); // due
        add("2", ShopA, 25, 5, 1, "仍在盗用");   // filed too lately
        add("3", ShopB, 20, -1, -1, "");
        add("4", ShopB, 19, 15, 3, "已下架");
        add("5", ShopC, 18, 17, -1, "");
        add("6", ShopD, 22, 20, 4, "仍在盗用");  // the distributor's
        add("7", ShopA, 16, 12, 6, "已删图");
        add("8", ShopA, 14, 9, 2, "仍在盗用");   // due
        ASSERT_EQ(book.Write(batch).failed, 0);
        ASSERT_TRUE(book.AddAuthorisedShop("14", "经销商", nullptr, Ago(4).addSecs(60)));
    }
    QString ConfigPath() const { return dir.filePath(QStringLiteral("cfg.ini")); }
    QDateTime Ago(int days) const { return now.addDays(-days); }

    QTemporaryDir dir;
    CaseBook book;
    EventBatch batch;
    // Whole seconds, as the book keeps its times.
    const QDateTime now = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch());
    // What was offered to the link box, as "item link" lines; the box holds item 1 already.
    std::vector<std::vector<std::string>> offered;
    CasesTab::OfferLinks offer = [this](const std::vector<OfferedLink>& links) {
        std::string box = "https://item.example.com/item.htm?id=1\r\n";
        offered.emplace_back();
        for (const OfferedLink& link : links)
            offered.back().push_back(link.itemNumber + " " + link.link);
        return AppendNewLinks(box, links);
    };
};

TEST_F(CasesTabTest, CountsAndFiltersByStatusShopAndDate)
{
    CasesTab tab(book, offer, ConfigPath().toStdString());
    tab.resize(1200, 800);
    tab.show();
    EXPECT_EQ(Items(tab.Model()), (std::vector<std::string>{"2", "8", "4", "6", "7", "1", "5", "3"}));
    EXPECT_EQ(tab.StatusCounts(), (std::array<int, CaseStatusCount>{1, 1, 3, 1, 1, 1}));
    EXPECT_EQ(Named<QCheckBox>(&tab, QStringLiteral("仍在盗用"))->text(), QStringLiteral("仍在盗用 3"));
    EXPECT_EQ(tab.StatusText(), QStringLiteral("显示 8 个案件"));
    QListWidget& shops = *Named<QListWidget>(&tab, QStringLiteral("店铺"));
    EXPECT_EQ(ShopLines(shops), (std::vector<std::string>{"全部店铺（8）", "甲店（4）", "乙店（2）", "丙店（1）", "经销商（1）"}));

    // By status, as the seller unticks the others.
    for (const char* status : {"待投诉", "已投诉", "已删图", "已下架", "授权"})
        Named<QCheckBox>(&tab, QString::fromUtf8(status))->setChecked(false);
    EXPECT_EQ(Items(tab.Model()), (std::vector<std::string>{"2", "8", "1"}));
    EXPECT_EQ(tab.StatusText(), QStringLiteral("显示 3 个案件"));
    EXPECT_EQ(ShopLines(shops), (std::vector<std::string>{"全部店铺（3）", "甲店（3）"}));
    EXPECT_EQ(Named<QCheckBox>(&tab, QStringLiteral("待投诉"))->text(), QStringLiteral("待投诉 1")); // counts stay those of every status

    // By shop, chosen in the list.
    Named<QCheckBox>(&tab, QStringLiteral("已删图"))->setChecked(true);
    shops.setCurrentRow(1);
    EXPECT_EQ(tab.Filter().shopKey, "id:11");
    EXPECT_EQ(Items(tab.Model()), (std::vector<std::string>{"2", "8", "7", "1"}));
    EXPECT_EQ(tab.StatusCounts(), (std::array<int, CaseStatusCount>{0, 0, 3, 1, 0, 0}));
    EXPECT_EQ(shops.currentItem()->text(), QStringLiteral("甲店（4）"));

    // By the status date: the cases that took their status 2 to 8 days ago.
    CaseFilter filter;
    filter.from = Ago(8).date();
    filter.to = Ago(2).date();
    tab.SetFilter(filter);
    EXPECT_EQ(Items(tab.Model()), (std::vector<std::string>{"8", "4", "6", "7"}));
    EXPECT_TRUE(Named<QCheckBox>(&tab, QStringLiteral("状态日期"))->isChecked());
    EXPECT_EQ(tab.Filter().from, filter.from);
    EXPECT_EQ(ShopLines(shops), (std::vector<std::string>{"全部店铺（4）", "甲店（2）", "乙店（1）", "经销商（1）"}));

    // Every control carries a name for assistive technology.
    for (QWidget* control : tab.findChildren<QWidget*>()) {
        // Parts of a control (a date box's text, a list's viewport) go by the control's name.
        const QWidget* parent = control->parentWidget();
        if (control->focusPolicy() != Qt::NoFocus && control->isVisibleTo(&tab) && !control->inherits("QScrollBar") &&
            parent && !parent->inherits("QAbstractScrollArea") && !parent->inherits("QAbstractSpinBox")) {
            EXPECT_FALSE(control->accessibleName().isEmpty()) << control->metaObject()->className();
        }
    }
}

TEST_F(CasesTabTest, TheSelectedCaseShowsItsEvents)
{
    CasesTab tab(book, offer, ConfigPath().toStdString());
    tab.show();
    QTableView& table = *Named<QTableView>(&tab, QStringLiteral("案件"));
    table.selectRow(5); // item 1
    const QString history = Named<QPlainTextEdit>(&tab, QStringLiteral("案件记录"))->toPlainText();
    EXPECT_TRUE(history.startsWith(QStringLiteral("1  https://item.example.com/item.htm?id=1"))) << history.toStdString();
    EXPECT_TRUE(history.contains(Ago(20).toString(QStringLiteral("yyyy-MM-dd HH:mm  ")) + QStringLiteral("投诉  成功")));
    EXPECT_TRUE(history.contains(QStringLiteral("复查  仍在盗用"))) << history.toStdString();
    EXPECT_EQ(history.count(QLatin1Char('\n')), 3);
}

TEST_F(CasesTabTest, RefilingOffersTheDueCasesThroughTheLinkBox)
{
    CasesTab tab(book, offer, ConfigPath().toStdString());
    Named<QPushButton>(&tab, QStringLiteral("再次投诉"))->click();
    const std::string link = "https://item.example.com/item.htm?id=";
    ASSERT_EQ(offered.size(), 1u);
    EXPECT_EQ(offered[0], (std::vector<std::string>{"1 " + link + "1", "8 " + link + "8"}));
    EXPECT_EQ(tab.StatusText(), QStringLiteral("再次投诉：投诉 7 天后仍在盗用的 2 个案件，已加入投诉列表 1 个"));

    WriteFileBytes(ConfigPath(), "[find]\r\nrefile_days=10\r\n");
    EXPECT_EQ(tab.Refile(), 0);
    EXPECT_EQ(offered.back(), (std::vector<std::string>{"1 " + link + "1"}));
    EXPECT_EQ(tab.StatusText(), QStringLiteral("再次投诉：投诉 10 天后仍在盗用的 1 个案件，已加入投诉列表 0 个"));
}

TEST_F(CasesTabTest, ExportWritesTheShownCases)
{
    // A copy whose page gave a title a spreadsheet would take for a formula, and a shop
    // name with a comma.
    FoundEvent odd = FindOf("10", Ago(12), "疑似", 61, {"12", "", "乙店,二号"});
    odd.title = "=HYPERLINK(\"http://x\"),点";
    ASSERT_EQ(book.Found(odd).added, 1);
    ASSERT_EQ(book.Rechecked(RecheckOf("10", Ago(2), "仍在盗用")).added, 1);
    CasesTab tab(book, offer, ConfigPath().toStdString());
    const QString path = dir.filePath(QStringLiteral("导出/案件.csv"));
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("导出")));
    tab.SetExportPathChooser([&](QWidget*, std::function<void(const QString&)> chosen) { chosen(path); });
    // The book keeps the evidence picture by its name in the data directory; the export
    // gives the whole path, which opens from the spreadsheet.
    const QString evidence = dir.filePath(QStringLiteral("evidence/4.jpg"));
    book.EvidenceSaved("4", evidence);
    CaseFilter filter;
    filter.statuses = {CaseStatus::StillCopying, CaseStatus::Gone};
    filter.shopKey = "id:12";
    tab.SetFilter(filter);
    Named<QPushButton>(&tab, QStringLiteral("导出"))->click();
    ASSERT_TRUE(WaitUntil([&] { return !tab.Exporting() && QFile::exists(path); }));
    // The bytes a spreadsheet opens, written out here (only the times are the fixture's).
    auto time = [](const QDateTime& t) { return t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString(); };
    const std::string expected =
        "\xEF\xBB\xBF"
        "商品编号,状态,状态日期,店铺,链接,标题,相似度,结论,首次发现,最近发现,最近投诉,证据图片\r\n"
        "10,仍在盗用," + time(Ago(2)) + ",\"乙店,二号\",https://item.example.com/item.htm?id=10,"
        "\"'=HYPERLINK(\"\"http://x\"\"),点\",61,疑似," + time(Ago(12)) + "," + time(Ago(12)) + ",,\r\n"
        "4,已下架," + time(Ago(3)) + ",乙店,https://item.example.com/item.htm?id=4,标题 4,80,盗图," +
        time(Ago(19)) + "," + time(Ago(19)) + "," + time(Ago(15)) + "," + evidence.toStdString() + "\r\n";
    EXPECT_EQ(ReadFileBytes(path).toStdString(), expected);
    // The end is told once the export's answer comes, a turn of the event loop after the file.
    EXPECT_TRUE(WaitUntil([&] { return tab.StatusText() == QStringLiteral("已导出 2 个案件：") + path; }))
        << tab.StatusText().toStdString();

    // Cancelled: nothing written, nothing said.
    QFile::remove(path);
    tab.SetExportPathChooser([](QWidget*, std::function<void(const QString&)>) {});
    tab.Export();
    EXPECT_FALSE(tab.Exporting());
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(CasesTabTest, AnAuthorisedShopsCopiesAreMarkedAndNeverOffered)
{
    CasesTab tab(book, offer, ConfigPath().toStdString());
    tab.show();
    AuthorisedShopsEditor& editor = tab.ShopsEditor();
    EXPECT_EQ(editor.List()->count(), 1); // the distributor
    EXPECT_FALSE(editor.Add(QStringLiteral("甲店"), QStringLiteral("甲店")));
    EXPECT_EQ(tab.StatusText(), QStringLiteral("授权店铺没有添加：不是店铺链接或编号"));
    ASSERT_TRUE(editor.Add(QStringLiteral("/shop.htm?user_id=11"), QStringLiteral("甲店")));
    EXPECT_EQ(tab.StatusText(), QStringLiteral("已添加授权店铺：甲店"));
    EXPECT_EQ(editor.List()->count(), 2);
    // The tab takes the book's change in once its changes pause.
    ASSERT_TRUE(WaitUntil([&] { return tab.StatusCounts()[std::size_t(CaseStatus::Authorised)] == 4; }));
    EXPECT_EQ(tab.StatusCounts(), (std::array<int, CaseStatusCount>{1, 1, 0, 1, 1, 4}));
    EXPECT_EQ(tab.Refile(), 0);
    EXPECT_TRUE(offered.empty()); // none due: no call at all

    editor.List()->setCurrentRow(1);
    ASSERT_TRUE(editor.RemoveSelected());
    ASSERT_TRUE(WaitUntil([&] { return tab.StatusCounts()[std::size_t(CaseStatus::StillCopying)] == 3; }));
    EXPECT_EQ(tab.Refile(), 1);

    // The seller's own shop, as the seller enters it: typed, ticked 我的店铺, added.
    QTest::mouseClick(Named<QLineEdit>(&editor, QStringLiteral("店铺链接或编号")), Qt::LeftButton);
    QTest::keyClicks(Named<QLineEdit>(&editor, QStringLiteral("店铺链接或编号")), QStringLiteral("/shop.htm?user_id=12"));
    QTest::mouseClick(Named<QLineEdit>(&editor, QStringLiteral("店铺名称")), Qt::LeftButton);
    QTest::keyClicks(Named<QLineEdit>(&editor, QStringLiteral("店铺名称")), QStringLiteral("My shop"));
    QCheckBox* own = Named<QCheckBox>(&editor, QStringLiteral("我的店铺"));
    QTest::mouseClick(own, Qt::LeftButton, {}, QPoint(8, own->height() / 2));
    ASSERT_TRUE(own->isChecked());
    QTest::mouseClick(Named<QPushButton>(&editor, QStringLiteral("添加授权店铺")), Qt::LeftButton);
    EXPECT_EQ(tab.StatusText(), QStringLiteral("已添加我的店铺：My shop"));
    EXPECT_FALSE(own->isChecked());
    EXPECT_TRUE(book.IsOwnShop({"12", "", ""}));
    EXPECT_FALSE(book.IsAuthorised({"12", "", ""}));
    ASSERT_EQ(editor.List()->count(), 2);
    EXPECT_EQ(editor.List()->item(1)->text(), QStringLiteral("【我的店铺】My shop  /shop.htm?user_id=12"));
}

TEST_F(CasesTabTest, ABookHeldByAnotherProgramIsSaidAndTriedAgain)
{
    CasesTab tab(book, offer, ConfigPath().toStdString());
    tab.show();
    // An edit in a SQLite browser holds the book.
    BookConnection browser(book.Path());
    QSqlQuery edit(browser.Database());
    ASSERT_TRUE(edit.exec(QStringLiteral("BEGIN IMMEDIATE")));
    ASSERT_TRUE(edit.exec(QStringLiteral("INSERT INTO meta(key, value) VALUES('edited', 'yes')")));
    EXPECT_EQ(book.Found(FindOf("9", Ago(0), "盗图", 80, ShopB)).waiting, 1);
    EXPECT_TRUE(tab.StatusText().startsWith(QStringLiteral("案件记录暂时打不开：文件正被别的程序使用")))
        << tab.StatusText().toStdString();
    ASSERT_TRUE(edit.exec(QStringLiteral("COMMIT")));
    // The seller presses 刷新 at once rather than wait for the book's own next try.
    QTest::mouseClick(Named<QPushButton>(&tab, QStringLiteral("刷新")), Qt::LeftButton);
    EXPECT_EQ(book.Waiting(), 0u);
    ASSERT_TRUE(WaitUntil([&] { return tab.StatusCounts()[std::size_t(CaseStatus::ToFile)] == 2; }));
    EXPECT_FALSE(tab.StatusText().contains(QStringLiteral("暂时打不开"))) << tab.StatusText().toStdString();
}

TEST_F(CasesTabTest, TheChartCountsEachStatusDayByDay)
{
    CasesTab tab(book, offer, ConfigPath().toStdString());
    tab.show();
    const QList<QPointF> copying = tab.Chart().Points(CaseStatus::StillCopying);
    ASSERT_FALSE(copying.isEmpty());
    EXPECT_EQ(copying.back(), QPointF(double(now.date().startOfDay().toMSecsSinceEpoch()), 3));
    // Ten days ago item 1 was re-checked and still up; item 6 was still to be re-checked.
    const QList<QPointF> authorised = tab.Chart().Points(CaseStatus::Authorised);
    EXPECT_EQ(authorised.back().y(), 1);
    const double tenDaysAgo = double(Ago(10).date().startOfDay().toMSecsSinceEpoch());
    const auto at = std::find_if(copying.begin(), copying.end(), [&](const QPointF& p) { return p.x() == tenDaysAgo; });
    ASSERT_NE(at, copying.end());
    EXPECT_EQ(at->y(), 1);
    const QList<QPointF> toFile = tab.Chart().Points(CaseStatus::ToFile);
    EXPECT_EQ(toFile.front(), QPointF(double(Ago(30).date().startOfDay().toMSecsSinceEpoch()), 1));
}

// One point per day for each status, each labelled date once on the axis, whether the
// book holds one day or a year; the pointer on a day shows its counts.
TEST(CaseChartDays, TheChartReadsAtOneDayAndAtAYear)
{
    const QDate today(2026, 12, 18);
    CaseChart chart;
    chart.resize(600, 220);
    StatusDay day{today, {}};
    day.cases[std::size_t(CaseStatus::ToFile)] = 3;
    chart.Show({day}, today);
    EXPECT_EQ(chart.DateLabels(), QStringList{QStringLiteral("2026-12-18")});
    EXPECT_EQ(chart.Points(CaseStatus::ToFile), (QList<QPointF>{QPointF(double(today.startOfDay().toMSecsSinceEpoch()), 3)}));
    EXPECT_TRUE(chart.DayText(today).contains(QStringLiteral("待投诉：3"))) << chart.DayText(today).toStdString();

    std::vector<StatusDay> year;
    for (int ago = 365; ago >= 0; ago -= 30) {
        StatusDay change{today.addDays(-ago), {}};
        change.cases[std::size_t(CaseStatus::StillCopying)] = 365 - ago;
        year.push_back(change);
    }
    chart.Show(year, today);
    const QList<QPointF> copying = chart.Points(CaseStatus::StillCopying);
    ASSERT_EQ(copying.size(), 366);
    for (int d = 1; d < copying.size(); ++d)
        EXPECT_EQ(QDateTime::fromMSecsSinceEpoch(qint64(copying[d].x())).date(), today.addDays(d - 365)) << d;
    const QStringList labels = chart.DateLabels();
    EXPECT_GE(labels.size(), 4);
    EXPECT_LE(labels.size(), 8);
    EXPECT_EQ(QSet<QString>(labels.begin(), labels.end()).size(), labels.size()) << labels.join(u' ').toStdString();
    // A day between two changes carries the one before.
    EXPECT_TRUE(chart.DayText(today.addDays(-350)).contains(QStringLiteral("仍在盗用：0")));
    EXPECT_TRUE(chart.DayText(today.addDays(-330)).contains(QStringLiteral("仍在盗用：30")));
}

TEST(CasesTabPaging, TheTableLoadsMoreAsTheSellerScrolls)
{
    QTemporaryDir dir;
    CaseBook book;
    ASSERT_TRUE(book.Open(dir.path()));
    ASSERT_TRUE(WaitUntil([&] { return !book.Busy(); }));
    EventBatch batch;
    for (int i = 1; i <= 450; ++i)
        batch.found.push_back(FindOf(std::to_string(i), LocalTime("2026-12-01 10:00:00").addSecs(i)));
    ASSERT_EQ(book.Write(batch).added, 450);
    CasesTab tab(book, {}, dir.filePath(QStringLiteral("cfg.ini")).toStdString());
    tab.resize(1000, 700);
    tab.show();
    EXPECT_EQ(tab.Model().rowCount(), CaseTableModel::PageRows);
    QTableView& table = *Named<QTableView>(&tab, QStringLiteral("案件"));
    for (int expected : {400, 450}) {
        ASSERT_TRUE(WaitUntil([&] {
            table.verticalScrollBar()->setValue(table.verticalScrollBar()->maximum());
            return tab.Model().rowCount() >= expected;
        }));
    }
    EXPECT_EQ(tab.Model().rowCount(), 450);
    EXPECT_FALSE(tab.Model().canFetchMore({}));
    EXPECT_EQ(tab.Model().RowAt(0)->item, "450");
    EXPECT_EQ(tab.Model().RowAt(449)->item, "1");
}

} // namespace
