// Waiting for MainBrowser's page and scrolling it, and the shell's log-in and help
// actions built on them, against the sandbox marketplace.
#include <QElapsedTimer>
#include <QFrame>
#include <QJsonArray>
#include <QWebEngineView>
#include <gtest/gtest.h>

#include "browser/BrowserPage.h"
#include "browser/BrowserView.h"
#include "browser/PageDriver.h"
#include "run/PageWait.h"
#include "run/RunControl.h"
#include "shell/Globals.h"
#include "shell/MainWindow.h"
#include "support/BrowserTesting.h"
#include "support/Marketplace.h"
#include "support/MessageBoxUser.h"
#include "support/TestSupport.h"
#include "base/EventPump.h"

static auto* const environment = ::testing::AddGlobalTestEnvironment(new BrowserTestEnvironment);

namespace {

class PageWaitTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(market.Started());
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        BrowserView::SetProfileDirectory(TestDirectory() + QStringLiteral("/profile-%1").arg(info->name()));
        G().ConfigPath = (TestDirectory() + QStringLiteral("/cfg.ini")).toStdString();
        WriteHostsFile(QString::fromStdString(G().ConfigPath), market.Host());
        G().MainWindowHandle = TestHost();
        ASSERT_TRUE(G().MainBrowser.Create(TestHost(), 325, 8, 480, 500, ViewStyle::None, 0));
        ClearLog();
    }
    void TearDown() override
    {
        G().Run.Limits() = RunLimits{};
        G().MainBrowser.CloseView();
        ResetQuitRequest();
    }
    // Starts loading path and waits as the run does; returns the milliseconds it took.
    qint64 NavigateAndWait(const std::string& path)
    {
        G().MainBrowser.Navigate(market.Url(path));
        QElapsedTimer clock;
        clock.start();
        state = WaitPageReady(G().MainBrowser, G().Run);
        return clock.elapsed();
    }
    std::string ReadyState() const { return Eval(G().MainBrowser, "return document.readyState;").toString().toStdString(); }
    QPoint ScrollPosition() const
    {
        const QVariantList at = Eval(G().MainBrowser, "return [window.scrollX, window.scrollY];").toList();
        return {at.value(0).toInt(), at.value(1).toInt()};
    }

    static void SetPageWaitLimit(int ms) { G().Run.Limits().pageWaitMs = ms; }

    Marketplace market;
    PageState state = PageState::Stopped; // how the last wait ended
};

TEST_F(PageWaitTest, CompletePageReturnsAfterTheFixedPacing)
{
    const qint64 elapsed = NavigateAndWait(Marketplace::BannerPath);
    EXPECT_GE(elapsed, 1100); // 1000 ms for the navigation, then one 100 ms poll
    EXPECT_EQ(state, PageState::Complete);
    EXPECT_EQ(ReadyState(), "complete");
    EXPECT_EQ(LogText(), "");
}

TEST_F(PageWaitTest, PageThatCompletesLateIsWaitedFor)
{
    ASSERT_TRUE(market.SetScenario(QStringLiteral("slow-page"), 4));
    SetPageWaitLimit(30000);
    const qint64 elapsed = NavigateAndWait(Marketplace::ComplaintPath);
    EXPECT_GE(elapsed, 4000);
    EXPECT_EQ(state, PageState::Complete);
    EXPECT_EQ(ReadyState(), "complete");
    EXPECT_EQ(LogText(), "");
}

TEST_F(PageWaitTest, PageThatNeverCompletesIsGivenUpWithOneLogLine)
{
    ASSERT_TRUE(market.SetScenario(QStringLiteral("never-completes")));
    SetPageWaitLimit(2000);
    const qint64 elapsed = NavigateAndWait(Marketplace::ComplaintPath);
    EXPECT_GE(elapsed, 3000);
    EXPECT_EQ(state, PageState::GaveUp);
    EXPECT_NE(ReadyState(), "complete");
    EXPECT_EQ(LogText(), "    页面等待超时，继续下一步\r\n");
}

TEST_F(PageWaitTest, WithoutABrowserTheWaitEndsAtItsLimit)
{
    G().MainBrowser.CloseView();
    SetPageWaitLimit(500);
    EXPECT_EQ(WaitPageReady(G().MainBrowser, G().Run), PageState::GaveUp);
    EXPECT_EQ(LogText(), "    页面等待超时，继续下一步\r\n");
}

TEST_F(PageWaitTest, QuitRequestEndsTheWaitWithoutALogLine)
{
    ASSERT_TRUE(market.SetScenario(QStringLiteral("never-completes")));
    SetPageWaitLimit(30000);
    QuitProgram();
    const qint64 elapsed = NavigateAndWait(Marketplace::ComplaintPath);
    EXPECT_LT(elapsed, 30000);
    EXPECT_EQ(state, PageState::Stopped);
    EXPECT_EQ(LogText(), "");
}

TEST_F(PageWaitTest, ScrollPageMovesToThePositionTheBrowserAllows)
{
    for (const char* doctype : {"<!DOCTYPE html>", ""}) { // standards and quirks mode
        ASSERT_TRUE(market.ServeFile(QStringLiteral("/fixture/big.htm"),
                                     QByteArray(doctype) + "<meta charset=utf-8><body style=margin:0>"
                                                           "<div style=\"width:3000px;height:3000px\">big</div>",
                                     QStringLiteral("text/html; charset=utf-8")));
        ASSERT_TRUE(WaitForLoad(G().MainBrowser.Page(), [&] { G().MainBrowser.Navigate(market.Url("/fixture/big.htm")); }));
        const QVariantList room = Eval(G().MainBrowser,
                                       "var e = document.scrollingElement;"
                                       "return [e.scrollWidth - e.clientWidth, e.scrollHeight - e.clientHeight];")
                                      .toList();
        const QPoint most(room.value(0).toInt(), room.value(1).toInt());
        struct Case {
            int top, left;
            QPoint expected;
        } cases[] = {
            {470, 190, {190, 470}},
            {122, 77, {77, 122}},
            {0, 1000, {1000, 0}},
            {100000, 100000, most}, // clamped
            {-50, -50, {0, 0}},
        };
        for (const Case& c : cases) {
            ScrollPage(G().MainBrowser, c.top, c.left);
            EXPECT_TRUE(WaitUntil([&] { return ScrollPosition() == c.expected; }, 30000))
                << doctype << " " << c.top << "," << c.left << " at " << ScrollPosition().x() << "," << ScrollPosition().y();
        }
        ScrollPage(G().MainBrowser);
        EXPECT_TRUE(WaitUntil([&] { return ScrollPosition() == QPoint(0, 0); }, 30000));
    }
}

TEST_F(PageWaitTest, LogInLinkRecreatesTheBrowserOnTheComplaintPageScrolledRight)
{
    for (int click = 0; click < 2; ++click) {
        QPointer<QWidget> before(G().MainBrowser.GetHandle());
        OpenLoginPage();
        EXPECT_TRUE(before.isNull()) << "the previous browser window was closed first";
        QWidget* window = G().MainBrowser.GetHandle();
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->geometry(), QRect(325, 8, 480, 500));
        EXPECT_NE(qobject_cast<QFrame*>(window), nullptr); // with a client edge this time
        EXPECT_TRUE(G().MainBrowser.Silent());
        EXPECT_EQ(G().MainBrowser.Page()->url().toString().toStdString(), market.Url(Marketplace::ComplaintPath));
        EXPECT_EQ(ReadyState(), "complete");
        PageDriver driver;
        driver.AttachToWindow(window);
        EXPECT_TRUE(driver.FindElement("TPL_username", PageDriver::ById).found); // not logged in: the log-in form
        EXPECT_TRUE(WaitUntil([&] { return ScrollPosition().x() > 0; }, 30000)); // as far right as the page goes
    }
}

TEST_F(PageWaitTest, HelpScrollsThePageToTheTopLeftOnceTheBoxIsClosed)
{
    ASSERT_TRUE(market.ServeFile(QStringLiteral("/fixture/big.htm"),
                                 "<!DOCTYPE html><body><div style=\"width:3000px;height:3000px\">big</div>",
                                 QStringLiteral("text/html; charset=utf-8")));
    ASSERT_TRUE(WaitForLoad(G().MainBrowser.Page(), [&] { G().MainBrowser.Navigate(market.Url("/fixture/big.htm")); }));
    ScrollPage(G().MainBrowser, 400, 300);
    ASSERT_TRUE(WaitUntil([&] { return ScrollPosition() == QPoint(300, 400); }, 30000));
    QPoint whileOpen(-1, -1);
    MessageBoxUser user;
    user.onBox = [&](const MessageBoxUser::Box&) { whileOpen = ScrollPosition(); };
    ShowHelp();
    ASSERT_EQ(user.boxes.size(), 1u);
    EXPECT_EQ(user.boxes[0].title, "使用教程");
    EXPECT_TRUE(user.boxes[0].modal);
    EXPECT_EQ(whileOpen, QPoint(300, 400));
    EXPECT_TRUE(WaitUntil([&] { return ScrollPosition() == QPoint(0, 0); }, 30000));
}

} // namespace
