#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QObject>
#include <QRect>
#include <QSize>
#include <QTemporaryDir>
#include <QWidget>
#include <QWebEnginePage>
#include <QtGlobal>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <unistd.h>

#include "browser/BrowserPage.h"
#include "browser/BrowserView.h"
#include "browser/PageDriver.h"
#include "Marketplace.h"
#include "ScratchUserDirs.h"
#include "TestSupport.h"
#include "shell/Globals.h"
#include "process/LocaleSetup.h"
#include "toolkit/WindowBase.h"

// Benchmarks run the real browser offscreen unless a display is asked for; Chromium
// refuses its sandbox as root, so only then is it switched off. The locale and the
// user directories are set as for the program and the tests. Call before the
// application object exists.
inline void PrepareBenchEnvironment()
{
    UseUtf8CharacterType();
    UseScratchUserDirectories();
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

// Whether the sandbox marketplace is up; says so on stderr when it is not.
inline bool MarketplaceUp(const Marketplace& server)
{
    if (!server.Started())
        std::fprintf(stderr, "the sandbox marketplace did not start\n");
    return server.Started();
}

// The program's main browser view alone in a plain window, on a profile kept in dir,
// with a driver attached: for benchmarks of the browser without the main window.
struct BenchBrowser {
    BenchBrowser(const QTemporaryDir& dir, QSize window, QRect viewArea) : view(MadeView(dir))
    {
        host.resize(window);
        host.show();
        view.Create(&host, viewArea.x(), viewArea.y(), viewArea.width(), viewArea.height(), ViewStyle::None, 0);
        driver.AttachToWindow(view.GetHandle());
    }
    ~BenchBrowser()
    {
        view.CloseView();
        ReleaseGlobals();
    }
    BenchBrowser(const BenchBrowser&) = delete;
    BenchBrowser& operator=(const BenchBrowser&) = delete;

    QWidget host;
    BrowserView& view;
    PageDriver driver;

private:
    static BrowserView& MadeView(const QTemporaryDir& dir)
    {
        CreateGlobals();
        InitToolkitModule();
        BrowserView::SetProfileDirectory(dir.filePath(QStringLiteral("profile")));
        return G().MainBrowser;
    }
};

// Runs start() and waits until the view's page has finished the load it began.
inline bool LoadWith(BrowserView& view, const std::function<void()>& start)
{
    bool finished = false;
    auto connection = QObject::connect(view.Page(), &QWebEnginePage::loadFinished, [&] { finished = true; });
    start();
    const bool ok = WaitUntil([&] { return finished; }, 15000);
    QObject::disconnect(connection);
    return ok;
}

// CPU time so far of each of this process's threads, by thread name, in ms.
inline std::map<std::string, double> ThreadCpuMs()
{
    std::map<std::string, double> times;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile name(tasks.filePath(tid + QStringLiteral("/comm")));
        QFile schedule(tasks.filePath(tid + QStringLiteral("/schedstat")));
        if (!name.open(QIODevice::ReadOnly) || !schedule.open(QIODevice::ReadOnly))
            continue;
        // The first field is the thread's time on a CPU in nanoseconds.
        times[name.readAll().trimmed().toStdString()] += schedule.readAll().split(' ').value(0).toDouble() / 1e6;
    }
    return times;
}
