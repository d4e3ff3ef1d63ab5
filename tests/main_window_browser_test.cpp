// The main window's browser, as the program runs it: the maker's banner page in the
// browser area at start, the complaint page after the log-in link, the browser
// closed (cookies written) when the window closes. Pictures of both pages are left
// in screenshots/ next to this test program.
#include <QCoreApplication>
#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QImage>
#include <QWebEngineView>
#include <gtest/gtest.h>

#include "browser/BrowserPage.h"
#include "browser/BrowserView.h"
#include "browser/PageDriver.h"
#include "shell/Globals.h"
#include "shell/MainWindow.h"
#include "shell/MainWindowHost.h"
#include "base/ProfileFile.h"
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

// A maker's host that refuses connections: the browser area shows the built-in start
// page (the steps to a run, the real report and log folders), not the engine's error page.
TEST(MainWindowBrowser, BannerThatCannotLoadGivesWayToTheBuiltInStartPage)
{
    Marketplace market;
    ASSERT_TRUE(market.Started());
    QTemporaryDir dir;
    // The program's own data folder (the scratch one of this process, removed after the
    // engine has ended): the page names its real report and log folders.
    BrowserView::SetProfileDirectory({});
    ResetQuitRequest(); // the window before this one ended with a quit
    CreateGlobals();
    InitToolkitModule();
    Globals& g = G();
    g.ConfigPath = dir.filePath(QStringLiteral("cfg.ini")).toStdString();
    QTcpServer closed; // a port nobody listens on any more
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const std::string refusing = "127.0.0.1:" + std::to_string(closed.serverPort());
    closed.close();
    WriteHostsFile(dir.filePath(QStringLiteral("cfg.ini")), market.Host());
    WriteProfileString(g.ConfigPath, "hosts", "update", refusing);

    std::string text;
    QString url;
    const MainWindowRun run = RunMainWindow([&] {
        PageDriver driver;
        ASSERT_TRUE(driver.AttachToWindow(g.MainBrowser.GetHandle()));
        EXPECT_TRUE(WaitUntil([&] {
            text = driver.ReadPage("innerText");
            return text.find("开始工作") != std::string::npos;
        }, 60000)) << text;
        url = g.MainBrowser.Page()->url().toString();
        // The picture once the page's heading is drawn (the engine's error page has
        // nothing near the top).
        EXPECT_TRUE(WaitUntil([&] {
            const QImage shown = g.MainBrowser.View()->grab().toImage();
            for (int y = 10; y < 40; ++y)
                for (int x = 10; x < shown.width() / 2; ++x)
                    if (qGray(shown.pixel(x, y)) < 96)
                        return true;
            return false;
        }, 15000));
        Picture(QStringLiteral("main-window-start-page.png"));
    });

    EXPECT_TRUE(run.shown);
    EXPECT_NE(text.find("使用步骤"), std::string::npos) << text;
    for (const char* step : {"登录淘宝：", "选好图片", "开始工作"})
        EXPECT_NE(text.find(step), std::string::npos) << step << "\n" << text;
    for (const char* folder : {"/reports", "/logs"})
        EXPECT_NE(text.find((ProgramDataDirectory() + QLatin1String(folder)).toStdString()), std::string::npos)
            << folder << "\n" << text;
    EXPECT_FALSE(url.startsWith(QStringLiteral("http"))) << url.toStdString();
    ReleaseGlobals();
}

} // namespace
