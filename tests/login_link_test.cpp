// "登录淘宝：" clicked right after logging in: the new browser view it opens is still
// logged in, in the real main window against the sandbox marketplace.
#include <QDir>
#include <QFile>
#include <QLabel>

#include "browser/PageDriver.h"
#include "support/RunWindow.h"

namespace {

TEST_F(RunWindowTest, TheLogInLinkClickedRightAfterALogInKeepsIt)
{
    bool loggedIn = false, formShown = false, logInAsked = true;
    RunMainWindow([&] {
        Globals& g = G();
        ASSERT_TRUE(LogIn(g.MainBrowser, market, "卖家小王"));
        // The engine writes cookies to disk in batches, so right after a log-in the disk
        // may not hold it yet; here it surely does not: the new view must not need it.
        const QDir profile(BrowserView::ProfileDirectory());
        for (const QString& name : profile.entryList({QStringLiteral("Cookies*")}, QDir::Files))
            ASSERT_TRUE(QFile::remove(profile.filePath(name))) << name.toStdString();
        auto* link = qobject_cast<QLabel*>(WindowBase::FindDialogItem(g.MainWindowHandle, 1002));
        ASSERT_NE(link, nullptr);
        QWidget* before = g.MainBrowser.GetHandle();
        QMetaObject::invokeMethod(link, "linkActivated", Q_ARG(QString, QStringLiteral("#")));
        ASSERT_NE(g.MainBrowser.GetHandle(), before) << "a new view";
        loggedIn = true;
        PageDriver driver;
        ASSERT_TRUE(driver.AttachToWindow(g.MainBrowser.GetHandle()));
        formShown = driver.FindElement("toMemberItemUrl", PageDriver::ById).found;
        logInAsked = driver.FindElement("TPL_username", PageDriver::ById).found;
    });
    ASSERT_TRUE(loggedIn);
    EXPECT_TRUE(formShown);
    EXPECT_FALSE(logInAsked);
    EXPECT_EQ(market.State()[QStringLiteral("logins")].toInt(), 1);
}

} // namespace
