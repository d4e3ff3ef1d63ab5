#include "BrowserTesting.h"

#include <QColor>
#include <QEventLoop>
#include <QImage>
#include <QPlainTextEdit>
#include <QTimer>
#include <QWebEngineView>
#include <QWidget>

#include "Marketplace.h"
#include "TestSupport.h"
#include "browser/BrowserPage.h"
#include "browser/BrowserView.h"
#include "browser/PageDriver.h"
#include "shell/Globals.h"
#include "toolkit/WindowBase.h"

namespace {
std::unique_ptr<QTemporaryDir> directory;
QWidget* host = nullptr;
QWidget* logHolder = nullptr;
} // namespace

void BrowserTestEnvironment::SetUp()
{
    directory = std::make_unique<QTemporaryDir>();
    BrowserView::SetProfileDirectory(directory->filePath(QStringLiteral("profile")));
    CreateGlobals();
    InitToolkitModule();
    logHolder = new QWidget;
    auto* log = new QPlainTextEdit(logHolder);
    log->setProperty("controlId", 1005);
    G().LogEdit.Bind(logHolder, 1005);
    host = new QWidget;
    host->resize(1000, 700);
    host->show();
}

void BrowserTestEnvironment::TearDown()
{
    ReleaseGlobals();
    delete host;
    host = nullptr;
    delete logHolder;
    logHolder = nullptr;
    directory.reset();
}

QString TestDirectory()
{
    return directory->path();
}

QWidget* TestHost()
{
    return host;
}

std::string LogText()
{
    return G().LogEdit.Text();
}

void ClearLog()
{
    G().LogEdit.Text("");
}

bool WaitForLoad(BrowserPage* page, const std::function<void()>& start, int limitMs)
{
    if (!page)
        return false;
    bool finished = false;
    const auto connection = QObject::connect(page, &QWebEnginePage::loadFinished, [&finished] { finished = true; });
    start();
    const bool done = WaitUntil([&] { return finished; }, limitMs);
    QObject::disconnect(connection);
    return done;
}

QVariant Eval(const BrowserView& view, const char* body, const QJsonArray& args)
{
    return DocumentRef(view.View()).Call(body, args, DocumentRef::World::Page);
}

bool LogIn(BrowserView& view, const Marketplace& market, const std::string& user)
{
    PageDriver driver;
    driver.AttachToWindow(view.GetHandle());
    if (!WaitForLoad(view.Page(), [&] { view.Navigate(market.Url(Marketplace::ComplaintPath)); }))
        return false;
    if (!driver.SetFieldValue("TPL_username", PageDriver::ById, user))
        return false;
    driver.SetFieldValue("TPL_password", PageDriver::ById, "secret");
    if (!WaitForLoad(view.Page(), [&] { driver.ClickButton("J_SubmitStatic", PageDriver::ByNameOrId); }))
        return false;
    return driver.FindElement("toMemberItemUrl", PageDriver::ById).found;
}

QString WriteTestPicture(const QString& name, const QColor& colour, int size)
{
    QImage image(size, size, QImage::Format_RGB32);
    image.fill(colour);
    const QString path = directory->filePath(name);
    image.save(path, "PNG");
    return path;
}
