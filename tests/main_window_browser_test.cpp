// The main window's browser, as the program runs it: the maker's banner page in the
// browser area at start, the complaint page after the log-in link, the browser
// closed (cookies written) when the window closes. Pictures of both pages are left
// in screenshots/ next to this test program.
#include <QCoreApplication>
#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QTemporaryDir>
#include <QImage>
#include <QWebEngineView>
#include <gtest/gtest.h>

#include "browser/BrowserPage.h"
#include "browser/BrowserView.h"
#include "browser/PageDriver.h"
#include "shell/Globals.h"
#include "shell/MainWindow.h"
#include "support/BrowserTesting.h"
#include "support/MainWindowRun.h"
#include "support/Marketplace.h"
#include "support/TestSupport.h"
#include "base/EventPump.h"
#include "toolkit/WindowBase.h"

namespace {

bool Shows(const PageDriver& driver, const std::string& text)
{
    return WaitUntil([&] { return driver.ReadPage("innerText").find(text) != std::string::npos; }, 60000);
}

// Saves a picture of the main window once its browser has drawn the page now shown:
// the view's own picture holds more than the page's background (a frame not drawn yet
// is all one colour) and is no longer the one of the previous picture.
void Picture(const QString& name)
{
    static QImage previous;
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
    QDir().mkpath(dir);
    QImage page;
    EXPECT_TRUE(WaitUntil([&] {
        page = G().MainBrowser.View()->grab().toImage();
        if (page == previous)
            return false;
        for (int y = 0; y < page.height(); y += 4)
            for (int x = 0; x < page.width(); x += 4)
                if (page.pixel(x, y) != page.pixel(0, 0))
                    return true;
        return false;
    }, 15000)) << name.toStdString() << ": the page was never drawn";
    previous = page;
    EXPECT_TRUE(G().MainWindowHandle->grab().save(dir + QLatin1Char('/') + name));
}

// Runs inside the main window's modal loop once the window shows.
void UseTheWindow(const Marketplace& market)
{
    Globals& g = G();
    QWidget* browser = g.MainBrowser.GetHandle();
    ASSERT_NE(browser, nullptr);
    EXPECT_EQ(browser->geometry(), QRect(325, 8, 480, 500));
    EXPECT_NE(qobject_cast<QWebEngineView*>(browser), nullptr); // no client edge at start
    EXPECT_TRUE(g.MainBrowser.Silent());
    // The version check speaks once the window is up; the hint is its last word.
    EXPECT_TRUE(WaitUntil([&] { return g.LogEdit.Text().ends_with("  使用前请先登录淘宝\r\n"); }, 60000)) << g.LogEdit.Text();

    PageDriver driver;
    ASSERT_TRUE(driver.AttachToWindow(browser));
    ASSERT_TRUE(Shows(driver, "最新版本：1.2"));
    EXPECT_EQ(g.MainBrowser.Page()->url().toString().toStdString(), market.Url(Marketplace::BannerPath));
    Picture(QStringLiteral("main-window-banner.png"));

    // The log-in link, clicked.
    auto* link = qobject_cast<QLabel*>(WindowBase::FindDialogItem(g.MainWindowHandle, 1002));
    ASSERT_NE(link, nullptr);
    QMetaObject::invokeMethod(link, "linkActivated", Q_ARG(QString, QStringLiteral("#")));
    ASSERT_NE(g.MainBrowser.GetHandle(), nullptr);
    EXPECT_NE(qobject_cast<QFrame*>(g.MainBrowser.GetHandle()), nullptr);
    ASSERT_TRUE(driver.AttachToWindow(g.MainBrowser.GetHandle()));
    EXPECT_TRUE(driver.FindElement("TPL_username", PageDriver::ById).found);
    Picture(QStringLiteral("main-window-login.png"));

    ASSERT_TRUE(LogIn(g.MainBrowser, market, "卖家小王"));
    EXPECT_TRUE(Shows(driver, "图片盗用投诉"));
    Picture(QStringLiteral("main-window-complaint.png"));
}

TEST(MainWindowBrowser, BannerAtStartComplaintPageAfterTheLogInLinkBrowserClosedOnExit)
{
    Marketplace market;
    ASSERT_TRUE(market.Started());
    QTemporaryDir dir;
    BrowserView::SetProfileDirectory(dir.filePath(QStringLiteral("profile")));
    CreateGlobals();
    InitToolkitModule();
    Globals& g = G();
    g.ConfigPath = dir.filePath(QStringLiteral("cfg.ini")).toStdString();
    WriteHostsFile(dir.filePath(QStringLiteral("cfg.ini")), market.Host());

    std::string closingLog;
    const MainWindowRun run = RunMainWindow([&] {
        UseTheWindow(market);
        g.MainWindowHandle->close();
        closingLog = g.LogEdit.Text();
    });

    EXPECT_TRUE(run.shown);
    EXPECT_NE(closingLog.find("----保存完毕\r\n"), std::string::npos);
    EXPECT_EQ(g.MainBrowser.GetHandle(), nullptr);
    // The browser was closed with the window; its cookies are on disk for the next start.
    EXPECT_TRUE(WaitUntil([&] {
        return ReadFileBytes(dir.filePath(QStringLiteral("profile/Cookies"))).contains("sandbox_login");
    }));
    ReleaseGlobals();
}

} // namespace
