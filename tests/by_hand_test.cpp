// The windows used by hand, as a seller at a desktop uses them: a real X server with a
// window manager, the mouse and keyboard going through both (xdotool), the main window
// showing beside the finder, with and without a complaint run going. The finder opens in
// front and comes back in front when clicked, takes the keys typed into it, searches,
// ticks and hands over, switches tabs, its chooser takes a file, and its close box ends
// the search under way at once; the main window keeps its own keys and close.
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <set>

#include "base/ItemNumbers.h"
#include "base/ProfileFile.h"
#include "base/TextSplit.h"
#include "finderui/FinderWindow.h"
#include "finderui/FoundItemsModel.h"
#include "finderui/SearchTab.h"
#include "support/DesktopUser.h"
#include "support/NamedWidget.h"
#include "support/OwnDisplay.h"
#include "support/PlantedCopies.h"
#include "support/RunWindow.h"
#include "support/TestProgram.h"

namespace {

const char* const DisplayProblem = "PICTREL_BY_HAND_DISPLAY";

// What a person does, one step after the other, each waited for before the next. The
// steps run from a timer, so they go on inside whatever loop is running (a complaint
// run's waits too) and never wait in a loop of their own.
class Steps {
public:
    Steps()
    {
        QObject::connect(&timer_, &QTimer::timeout, [this] { Tick(); });
    }
    void Then(std::string name, std::function<void()> act, std::function<bool()> until, int limitMs = 60000)
    {
        steps_.push_back({std::move(name), std::move(act), std::move(until), limitMs});
    }
    void Start() { timer_.start(20); }
    bool Over() const { return next_ >= steps_.size() || !failed.empty(); }

    std::string failed; // the step that did not come about, and the last one that did
    std::string last;
    std::function<std::string()> state; // what a failed step says of the windows

private:
    struct Step {
        std::string name;
        std::function<void()> act;
        std::function<bool()> until;
        int limitMs;
    };
    void Tick()
    {
        if (busy_ || Over())
            return;
        busy_ = true;
        Step& step = steps_[next_];
        if (!acted_) {
            acted_ = true;
            clock_.start();
            if (step.act)
                step.act();
        }
        if (step.until()) {
            last = step.name;
            acted_ = false;
            ++next_;
        } else if (clock_.elapsed() > step.limitMs) {
            failed = step.name + (state ? " (" + state() + ")" : std::string());
            timer_.stop();
        }
        busy_ = false;
    }

    std::vector<Step> steps_;
    std::size_t next_ = 0;
    bool acted_ = false;
    bool busy_ = false;
    QElapsedTimer clock_;
    QTimer timer_;
};

// Where the seller clicks a label's link: the middle of its text.
QPoint LinkSpot(const QLabel* label)
{
    const QRect box = label->contentsRect();
    const int width = std::min(label->fontMetrics().horizontalAdvance(label->accessibleName()), box.width());
    return QPoint(box.left() + width / 2, box.center().y());
}

// The middle of the tick box of a table cell, as the view's style draws it.
QPoint TickSpot(const QTableView* table, const QModelIndex& index)
{
    struct Delegate : QStyledItemDelegate {
        using QStyledItemDelegate::initStyleOption;
    } delegate;
    QStyleOptionViewItem option;
    option.initFrom(table->viewport());
    option.rect = table->visualRect(index);
    option.widget = table;
    delegate.initStyleOption(&option, index);
    return table->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, table).center();
}

QImage Original(int k)
{
    return planted::Scene(6100 + quint32(k), QSize(800, 800));
}

QByteArray Jpeg(const QImage& picture)
{
    return planted::Encoded(picture, "JPEG", 88);
}

// Notes each page load the finder's browsers start.
class LoadCount {
public:
    void Watch(BrowserView& view)
    {
        QObject::connect(view.Page(), &QWebEnginePage::loadStarted, &context_, [this] { ++starts; });
    }
    int starts = 0;

private:
    QObject context_;
};

const QString Keywords = QStringLiteral("碎花连衣裙 夏季");

class ByHand : public RunWindowTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "no X server for the windows: " << qgetenv(DisplayProblem).toStdString();
        ASSERT_TRUE(qEnvironmentVariableIsEmpty(DisplayProblem)) << qgetenv(DisplayProblem).toStdString();
        RunWindowTest::SetUp();
        // 24 items on 3 listing pages; the copies of the two originals are 9600003, 9600011
        // and 9600019 (that one a part).
        QJsonArray catalog, numbers;
        for (int n = 0; n < 24; ++n) {
            const QString number = QString::number(9600000 + n);
            const QString path = QStringLiteral("/p/h-%1.jpg").arg(number);
            QImage picture = planted::Scene(700 + quint32(n), QSize(520, 520));
            if (n % 8 == 3)
                picture = n == 19 ? planted::Cropped(Original(1), QRectF(0.1, 0.1, 0.6, 0.6))
                                  : planted::Resized(Original(n == 11), 0.6);
            ASSERT_TRUE(market.ServeFile(path, Jpeg(picture), QStringLiteral("image/jpeg")));
            catalog.append(QJsonObject{{"id", number}, {"title", QStringLiteral("裙子 %1").arg(n)}, {"picture", path},
                                       {"gallery", QJsonArray{path}}});
            numbers.append(number);
        }
        ASSERT_TRUE(market.SetCatalog(
            QJsonObject{{"items", catalog}, {"pages", QJsonObject{{"per_page", 8}}}, {"keywords", QJsonObject{{Keywords, numbers}}}}));
        for (int k = 0; k < 3; ++k) {
            originals.push_back(dir.filePath(QStringLiteral("original-%1.jpg").arg(k)));
            WriteFileBytes(originals.back(), Jpeg(Original(k)));
        }
        ASSERT_TRUE(WriteProfileString(G().ConfigPath, "run", "pacing", "fast"));
        for (int n = 1; n <= 3; ++n)
            links.push_back("https://item.example.com/item.htm?id=" + std::to_string(960100 + n));
    }

    static std::string Number(int n) { return std::to_string(9600000 + n); }
    // The item numbers of the links in the box.
    static std::set<std::string> NumbersIn(const std::string& box)
    {
        std::set<std::string> numbers;
        for (const std::string& line : SplitCrLf(box))
            if (!line.empty())
                numbers.insert(ItemNumberOfLink(line));
        return numbers;
    }

    // Whether the window manager has the widget's window active and on top of the others.
    static bool InFront(const QWidget* widget)
    {
        const quint64 window = DesktopUser::WindowOf(widget);
        return window != 0 && DesktopUser::ActiveWindow() == window && DesktopUser::TopWindow() == window;
    }

    std::vector<QString> originals;
    std::vector<std::string> links;
    DesktopUser user;
};

TEST_P(ByHand, TheFinderTakesTheMouseAndKeysBesideTheMainWindow)
{
    const bool withRun = GetParam();
    std::string log, boxAfterHandOver;
    int loadsBefore = 0, rowsAtClose = -1, rowsLater = -2, loadsAtClose = -1, loadsLater = -1;
    bool searchingAtClose = true, stillLoading = true;
    bool stepsOver = false;
    const int result = RunMainWindow([&] {
        ASSERT_TRUE(Prepare());
        Globals& g = G();
        FillInputs();
        g.Images.SetImagePaths = {FromQt(originals[0]), FromQt(originals[1]), "", "", ""};
        g.LinkListEdit.Text(withRun ? Lines(links) : std::string());
        g.LogEdit.Text("");
        QWidget* main = g.MainWindowHandle;
        auto* myLink = static_cast<QLineEdit*>(g.MyLinkEdit.GetHandle());
        const std::string myLinkBefore = g.MyLinkEdit.Text();
        std::string boxBefore;
        FinderWindow* finder = nullptr;
        QWidget* window = nullptr;
        LoadCount loads;
        const auto named = [&](const char* name) { return Named<QWidget>(window, QString::fromUtf8(name)); };
        const auto click = [&](const QWidget* widget, QPoint at = QPoint(-1, -1)) {
            EXPECT_TRUE(user.Click(widget, at)) << FromQt(user.problem);
        };
        const auto press = [&](const char* keys) { EXPECT_TRUE(user.Keys(QString::fromUtf8(keys))) << FromQt(user.problem); };
        const auto table = [&] { return Named<QTableView>(window, QStringLiteral("查找结果")); };
        const auto rowOf = [&](int n) -> QModelIndex {
            QAbstractItemModel* model = table()->model();
            for (int row = 0; row < model->rowCount(); ++row)
                if (ItemNumberOfLink(FromQt(model->index(row, FoundItemsModel::Link).data().toString())) == Number(n))
                    return model->index(row, FoundItemsModel::Tick);
            return {};
        };
        const auto tabs = [&] { return Named<QTabWidget>(window, QStringLiteral("结果")); };
        const auto clickTab = [&](int k) { click(tabs()->tabBar(), tabs()->tabBar()->tabRect(k).center()); };

        Steps steps;
        QPoint mainAt;
        const auto where = [](const QWidget* w) {
            const QRect f = w->frameGeometry();
            return QStringLiteral("%1,%2 %3x%4 (window %5x%6)")
                .arg(f.x()).arg(f.y()).arg(f.width()).arg(f.height()).arg(w->width()).arg(w->height())
                .toStdString();
        };
        steps.state = [&] {
            return "main " + where(main) +
                   (window ? ", finder " + where(window) + ", 搜索词 \"" +
                                 FromQt(Named<QLineEdit>(window, QStringLiteral("搜索词"))->text()) + "\""
                           : std::string()) +
                   ", active " +
                   std::to_string(DesktopUser::ActiveWindow()) + ", top " + std::to_string(DesktopUser::TopWindow());
        };
        steps.Then("the main window shows framed and in front", {},
                   [&] { return main->geometry().top() > main->frameGeometry().top() && InFront(main); });
        steps.Then(
            "the main window moved",
            [&] {
                mainAt = QPoint(40, 40);
                EXPECT_TRUE(user.DragTitleBar(main, mainAt - main->frameGeometry().topLeft())) << FromQt(user.problem);
            },
            [&] { return main->frameGeometry().topLeft() == mainAt; });
        if (withRun)
            steps.Then("开始工作", [&] { click(g.StartButton.GetHandle()); }, [&] { return g.Run.Active(); });
        steps.Then(
            "查找盗图 opens the finder in front",
            [&] {
                auto* link = qobject_cast<QLabel*>(WindowBase::FindDialogItem(main, 1017));
                click(link, LinkSpot(link));
            },
            [&] {
                if (!g.Finder || !g.Finder->Window() || !g.Finder->Window()->isVisible())
                    return false;
                finder = g.Finder.get();
                window = finder->Window();
                return InFront(window);
            });
        // Moved by its title bar beside the main window, and resized by its corner.
        QRect before;
        steps.Then(
            "the finder moved",
            [&] {
                before = window->frameGeometry();
                before.moveTopLeft(QPoint(main->frameGeometry().right() + 40, 40));
                EXPECT_TRUE(user.DragTitleBar(window, before.topLeft() - window->frameGeometry().topLeft()))
                    << FromQt(user.problem);
            },
            [&] { return window->frameGeometry().topLeft() == before.topLeft(); });
        steps.Then(
            "the finder resized",
            [&] {
                before = window->geometry();
                EXPECT_TRUE(user.DragCorner(window, QPoint(-120, 60))) << FromQt(user.problem);
            },
            [&] { return window->size() == before.size() + QSize(-120, 60); });
        steps.Then("a click on the main window brings it in front", [&] { click(g.LogEdit.GetHandle()); },
                   [&] { return InFront(main); });
        // Enter and Escape never end the main window; the keys after them still reach it.
        steps.Then(
            "Escape and Enter in the main window",
            [&] {
                click(myLink, QPoint(myLink->width() - 4, myLink->height() / 2));
                press("Escape");
                press("Return");
                EXPECT_TRUE(user.Type(QStringLiteral("z")));
            },
            [&] { return main->isVisible() && g.MyLinkEdit.Text() == myLinkBefore + "z"; });
        steps.Then("BackSpace", [&] { press("BackSpace"); }, [&] { return g.MyLinkEdit.Text() == myLinkBefore; });
        steps.Then("a click on the finder brings it back in front", [&] { click(named("状态")); },
                   [&] { return main->isVisible() && InFront(window); });
        steps.Then(
            "a click into 搜索词",
            [&] {
                boxBefore = g.LinkListEdit.Text();
                click(named("搜索词"));
            },
            [&] { return named("搜索词")->hasFocus(); });
        steps.Then(
            "the keywords written into it", [&] { EXPECT_TRUE(user.Commit(Keywords)) << FromQt(user.problem); },
            [&] { return Named<QLineEdit>(window, QStringLiteral("搜索词"))->text() == Keywords; });
        steps.Then("添加图片 opens its chooser", [&] { click(named("添加图片")); }, [&] {
            auto* chooser = window->findChild<QFileDialog*>();
            return chooser && chooser->isVisible() && chooser->windowTitle() == QStringLiteral("选择原图");
        });
        steps.Then(
            "a file typed into the chooser",
            [&] {
                auto* chooser = window->findChild<QFileDialog*>();
                click(chooser->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")));
                EXPECT_TRUE(user.Type(originals[2])) << FromQt(user.problem);
            },
            [&] {
                auto* chooser = window->findChild<QFileDialog*>();
                return chooser && chooser->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text() == originals[2];
            });
        steps.Then("Enter in the chooser", [&] { press("Return"); }, [&] { return finder->Originals().size() == 3u; });
        steps.Then(
            "开始查找, and the search ends",
            [&] {
                loads.Watch(finder->Browser());
                loads.Watch(finder->ItemBrowser());
                click(named("开始查找"));
            },
            [&] { return !finder->Search().Running() && finder->Search().Results().rowCount() > 0; }, 600000);
        steps.Then("a copy unticked", [&] { click(table()->viewport(), TickSpot(table(), rowOf(11))); }, [&] {
            return rowOf(11).isValid() && rowOf(11).data(Qt::CheckStateRole).toInt() == Qt::Unchecked;
        });
        steps.Then("加入投诉列表", [&] { click(Named<QPushButton>(finder->Search().Page(), QStringLiteral("加入投诉列表"))); }, [&] {
            boxAfterHandOver = g.LinkListEdit.Text();
            return NumbersIn(boxAfterHandOver).count(Number(3)) > 0;
        });
        if (!withRun) {
            // A box of the main window holds that window only: the finder goes on taking clicks.
            steps.Then("使用帮助", [&] { click(g.HelpButton.GetHandle()); }, [&] {
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (qobject_cast<QMessageBox*>(w) && w->isVisible())
                        return w->windowTitle() == QStringLiteral("使用教程");
                return false;
            });
        }
        for (int k : {1, 2, 0})
            steps.Then("tab " + std::to_string(k), [&, k] { clickTab(k); }, [&, k] { return tabs()->currentIndex() == k; });
        if (!withRun) {
            steps.Then(
                "the help box answered",
                [&] {
                    for (QWidget* w : QApplication::topLevelWidgets())
                        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible())
                            click(box->button(QMessageBox::Ok));
                },
                [&] {
                    for (QWidget* w : QApplication::topLevelWidgets())
                        if (qobject_cast<QMessageBox*>(w) && w->isVisible())
                            return false;
                    return true;
                });
        }
        // Closed mid-search by its close box: the search has ended by the time the window is gone.
        steps.Then(
            "开始查找 again",
            [&] {
                loadsBefore = loads.starts;
                click(named("开始查找"));
            },
            [&] { return finder->Search().Running() && loads.starts > loadsBefore; });
        steps.Then(
            "the finder's close box mid-search", [&] { EXPECT_TRUE(user.ClickCloseBox(window)) << FromQt(user.problem); },
            [&] {
                if (window->isVisible())
                    return false;
                if (rowsAtClose < 0) {
                    searchingAtClose = finder->Search().Running();
                    rowsAtClose = finder->Search().Results().rowCount();
                    loadsAtClose = loads.starts;
                }
                return !finder->Browser().Page()->LoadInProgress() && !finder->ItemBrowser().Page()->LoadInProgress();
            });
        if (withRun)
            steps.Then("the run ends", {}, [&] { return !g.Run.Active(); }, 600000);
        steps.Then("nothing of the search goes on", {}, [&] {
            if (!LetTimerTick(1000, 3)) // the browsers' pace lets a load start every second
                return false;
            loadsLater = loads.starts;
            rowsLater = finder->Search().Results().rowCount();
            stillLoading = finder->Browser().Page()->LoadInProgress() || finder->ItemBrowser().Page()->LoadInProgress();
            return true;
        });
        steps.Then("the main window's close box", [&] { EXPECT_TRUE(user.ClickCloseBox(main)) << FromQt(user.problem); },
                   [&] {
                       log = g.LogEdit.Text();
                       return !main->isVisible();
                   });

        steps.Start();
        ASSERT_TRUE(WaitUntil([&] { return steps.Over(); }, 1500000));
        ASSERT_EQ(steps.failed, "") << "after \"" << steps.last << "\"";
        stepsOver = true;
        // What was typed into the finder went there, not into the main window's link box.
        EXPECT_EQ(CountOf(boxAfterHandOver, FromQt(Keywords)), 0) << boxAfterHandOver;
        EXPECT_EQ(boxAfterHandOver.rfind(boxBefore, 0), 0u) << boxAfterHandOver;
    });
    ASSERT_TRUE(stepsOver);
    EXPECT_EQ(result, 0);
    // The two copies left ticked went into the box, after what it held; the unticked one did not.
    std::set<std::string> added = NumbersIn(boxAfterHandOver);
    for (const std::string& link : links)
        added.erase(ItemNumberOfLink(link));
    EXPECT_EQ(added, (std::set<std::string>{Number(3), Number(19)})) << boxAfterHandOver;
    EXPECT_FALSE(searchingAtClose);
    EXPECT_EQ(loadsLater, loadsAtClose);
    EXPECT_EQ(rowsLater, rowsAtClose);
    EXPECT_FALSE(stillLoading);
    if (withRun) {
        EXPECT_EQ(CountOf(log, Succeeded), 3) << log;
    }
    EXPECT_NE(log.find("----保存完毕"), std::string::npos) << log;
}

INSTANTIATE_TEST_SUITE_P(MainWindow, ByHand, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("WithARunGoing") : std::string("Idle");
                         });

} // namespace

// The windows need an X server with a window manager before the application object exists.
int main(int argc, char** argv)
{
    // Room for the main window and the finder side by side, as on a large desktop.
    const OwnDisplay display("2560x1440x24");
    if (!display.Name().empty()) {
        qputenv("DISPLAY", QByteArray::fromStdString(display.Name()));
        qputenv("QT_QPA_PLATFORM", "xcb");
        qunsetenv("WAYLAND_DISPLAY");
    }
    if (!display.Problem().empty())
        qputenv(DisplayProblem, QByteArray::fromStdString(display.Problem()));
    return RunTestProgram(argc, argv);
}
