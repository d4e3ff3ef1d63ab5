#include "shell/Watching.h"

#include <QIcon>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QUrl>
#include <QWebEngineCookieStore>
#include <QWebEngineProfile>
#include <QWidget>

#include "base/ActivityLog.h"
#include "base/ProgramSettings.h"
#include "browser/BrowserPage.h"
#include "cases/CaseBook.h"
#include "find/WatchKeeper.h"
#include "finderui/FinderWatchRunner.h"
#include "finderui/FinderWindow.h"
#include "finderui/WatchTray.h"
#include "process/DesktopNotifier.h"
#include "shell/Globals.h"
#include "shell/MainWindow.h"
#include "shell/Settings.h"
#include "toolkit/MessageBox.h"

namespace {

bool AnyWatchOn()
{
    const Globals& g = G();
    if (!g.Watches || g.Watches->Paused())
        return false;
    for (const Watch& watch : g.Watches->Watches())
        if (!watch.paused)
            return true;
    return false;
}

void ShowTrayWhenWatching()
{
    Globals& g = G();
    if (!g.Tray)
        return;
    const bool hidden = g.MainWindowHandle && !g.MainWindowHandle->isVisible();
    if (!g.Watches->Watches().empty() || hidden)
        g.Tray->Show();
    else
        g.Tray->Hide();
}

// A lasting cookie of the marketplace's host while the watches wait for a log-in.
void WatchForLogIn()
{
    Globals& g = G();
    BrowserPage* page = g.MainBrowser.Page();
    if (!page)
        return;
    const QString host = QUrl(QString::fromStdString(CurrentSettings().ServiceUrl("/"))).host();
    QObject::connect(page->profile()->cookieStore(), &QWebEngineCookieStore::cookieAdded, g.Watches.get(),
                     [host](const QNetworkCookie& cookie) {
                         Globals& g = G();
                         if (!g.Watches || !g.Watches->WaitingForLogin() || cookie.isSessionCookie())
                             return;
                         QString domain = cookie.domain();
                         if (domain.startsWith(QLatin1Char('.')))
                             domain.remove(0, 1);
                         if (host == domain || host.endsWith(QLatin1Char('.') + domain))
                             g.Watches->LoginSeen();
                     });
}

} // namespace

void StartWatching()
{
    Globals& g = G();
    if (g.Watches || !g.Cases || !g.Cases->IsOpen())
        return;
    g.WatchRunner = std::make_unique<FinderWatchRunner>([] { return G().Finder.get(); },
                                                        [] {
                                                            FinderWindow* finder = MakeFinder();
                                                            if (finder)
                                                                finder->ShowBehind();
                                                            return finder;
                                                        });
    g.Watches = std::make_unique<WatchKeeper>(g.Cases->Watches(), g.WatchClock, *g.WatchRunner);
    g.Notifier = std::make_unique<DesktopNotifier>();
    WatchKeeper* keeper = g.Watches.get();
    QObject::connect(keeper, &WatchKeeper::runEnded, keeper, [](const Watch& watch, const WatchOutcome& outcome) {
        Globals& g = G();
        if (outcome.kind != WatchOutcome::Kind::Done)
            return;
        if (outcome.newCopies > 0)
            g.Notifier->Notify(QStringLiteral("发现新的疑似盗图"),
                               QStringLiteral("%1：新发现 %2 个，点这里查看").arg(WatchTitle(watch)).arg(outcome.newCopies));
        else if (outcome.dueRefiling > 0)
            g.Notifier->Notify(QStringLiteral("有案件待再次投诉"),
                               QStringLiteral("%1 个盗图投诉后仍在盗用，点这里查看").arg(outcome.dueRefiling));
    });
    QObject::connect(keeper, &WatchKeeper::loginNeeded, keeper, [] {
        G().Notifier->Notify(QStringLiteral("需要登录才能继续监控"),
                             QStringLiteral("请在“查找盗图”窗口的浏览器里登录，登录后监控会自己继续"));
    });
    QObject::connect(g.Notifier.get(), &DesktopNotifier::clicked, keeper, [] {
        OpenFinder();
        if (G().Finder)
            G().Finder->ShowNewCases();
    });
    g.Tray = std::make_unique<WatchTray>(*keeper, *g.Cases, QIcon(QStringLiteral(":/icon129.png")),
                                         WatchTray::Actions{[] { OpenFinder(); }, [] { ShowMainWindow(); }, [] {
                                                                G().QuitFromTray = true;
                                                                if (G().MainWindowHandle)
                                                                    G().MainWindowHandle->close();
                                                            }});
    QObject::connect(keeper, &WatchKeeper::changed, keeper, [] { ShowTrayWhenWatching(); });
    ShowTrayWhenWatching();
    WatchForLogIn();
    keeper->Start();
}

bool KeepWatchingInTray()
{
    Globals& g = G();
    if (g.QuitFromTray || !AnyWatchOn() || !g.MainWindowHandle)
        return false;
    const ProgramSettings settings = CurrentSettings();
    const std::string answered = settings.KeepInTray();
    bool keep = answered == "1";
    if (answered.empty()) {
        keep = ShowMessage("关闭主窗口后，监控可以在系统托盘里继续运行。\r\n"
                           "确定：留在托盘里继续监控（以后关闭时不再询问）\r\n取消：退出程序，停止监控",
                           MessageButtons::OkCancel, "继续监控吗？", g.MainWindowHandle) == 0;
        settings.SetKeepInTray(keep);
    }
    if (!keep)
        return false;
    g.MainWindowHandle->hide();
    g.Tray->Show();
    AppendLog("  主窗口已关闭，监控在系统托盘里继续；托盘菜单可以打开窗口或退出");
    return true;
}

void StartInTray()
{
    Globals& g = G();
    QWidget* window = g.MainWindowHandle;
    if (!window || !g.Tray)
        return;
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        // Without a tray there would be no way back to the window.
        AppendLog("  系统托盘不可用：主窗口照常显示，监控照常运行");
        return;
    }
    g.Tray->Show();
    // The window shows as its loop starts; it goes to the tray right after.
    QTimer::singleShot(0, window, [window] { window->hide(); });
    AppendLog("  在系统托盘里启动：监控在后台运行，托盘菜单可以打开窗口");
}

void ShowMainWindow()
{
    Globals& g = G();
    QWidget* window = g.MainWindowHandle;
    if (!window)
        return;
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
}
