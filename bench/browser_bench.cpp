// Measures the browser layer against the sandbox marketplace: a page script call, the
// old control's markup of a large page, an upload click answered by a timer tick, a
// click that opens no chooser, and the readiness wait on a complete page.
#include <QApplication>

#include "BenchSupport.h"
#include "ChooserAnswer.h"
#include "Marketplace.h"
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <unistd.h>

#include "browser/BrowserPage.h"
#include "browser/BrowserView.h"
#include "browser/PageDriver.h"
#include "run/PageWait.h"
#include "run/RunControl.h"
#include "shell/Globals.h"
#include "base/EventPump.h"

namespace {

bool Load(BrowserView& view, const std::string& url)
{
    return LoadWith(view, [&] { view.Navigate(url); });
}

void Report(const char* what, double ms, const char* note = "")
{
    std::printf("%-46s %9.2f ms %s\n", what, ms, note);
}

} // namespace

int main(int argc, char* argv[])
{
    PrepareBenchEnvironment();
    QApplication app(argc, argv);
    QTemporaryDir dir;
    Marketplace server;
    if (!MarketplaceUp(server))
        return 1;
    const std::string base = server.Url("");

    BenchBrowser browser(dir, QSize(900, 600), QRect(0, 0, 480, 500));
    BrowserView& view = browser.view;
    PageDriver& driver = browser.driver;

    // A large page: 2000 list items with attributes and a form.
    QByteArray big = "<!DOCTYPE html><meta charset=utf-8><title>big</title><form><input id=f value=x><ul>";
    for (int i = 0; i < 2000; ++i)
        big += "<li class=\"item row\" data-n=" + QByteArray::number(i) + "><a href=\"/i?id=" + QByteArray::number(i) +
               "\">商品 " + QByteArray::number(i) + "</a></li>";
    big += "</ul></form>";
    server.ServeFile(QStringLiteral("/big.htm"), big, QStringLiteral("text/html"));
    Load(view, base + "/big.htm");

    QElapsedTimer clock;
    const int calls = 200;
    clock.start();
    for (int i = 0; i < calls; ++i)
        driver.ReadPage("readyState");
    Report("page script call (readyState), mean", double(clock.nsecsElapsed()) / 1e6 / calls);

    clock.restart();
    std::string html;
    for (int i = 0; i < 10; ++i)
        html = driver.ReadPage("outerHTML");
    Report("outerHTML of a 2000-item page, mean", double(clock.nsecsElapsed()) / 1e6 / 10,
           ("(" + std::to_string(html.size()) + " bytes)").c_str());

    clock.restart();
    for (int i = 0; i < 10; ++i)
        driver.SetFieldValue("f", PageDriver::ById, "http://item.example.com/item.htm?id=1");
    Report("SetFieldValue, mean", double(clock.nsecsElapsed()) / 1e6 / 10);

    // Log in, then an upload click answered by a 1 ms timer tick, as the run does it.
    Load(view, base + "/support/main/daotu/complainImageCommit.htm");
    driver.SetFieldValue("TPL_username", PageDriver::ById, "bench");
    bool finished = false;
    auto c = QObject::connect(view.Page(), &QWebEnginePage::loadFinished, [&] { finished = true; });
    driver.ClickButton("J_SubmitStatic", PageDriver::ByNameOrId);
    WaitUntil([&] { return finished; });
    QObject::disconnect(c);
    QImage picture(64, 64, QImage::Format_RGB32);
    picture.fill(Qt::red);
    const QString path = dir.filePath(QStringLiteral("p.png"));
    picture.save(path);
    ChooserAnswer answer(view.Page());
    const int uploads = 5;
    clock.restart();
    for (int i = 0; i < uploads; ++i) {
        answer.Expect(path);
        driver.ClickButton("J_UploaderBtn_Complain", PageDriver::ByNameOrId);
    }
    Report("upload click, chooser answered by a tick, mean", double(clock.nsecsElapsed()) / 1e6 / uploads);

    clock.restart();
    driver.ClickButton("toMemberItemUrl", PageDriver::ById);
    Report("click that opens no chooser", double(clock.nsecsElapsed()) / 1e6,
           ("(limit " + std::to_string(driver.ChooserOpenLimit()) + " ms)").c_str());

    view.Navigate(base + "/kelvane/pictrel/banner.htm");
    clock.restart();
    WaitPageReady(view, G().Run);
    Report("WaitPageReady on a page that completes at once", double(clock.nsecsElapsed()) / 1e6, "(paced: 1000 + 100)");

    return 0;
}
