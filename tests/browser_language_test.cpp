// The embedded browser speaks Chinese: it asks sites for Chinese pages and shows its
// own error pages in Chinese, whatever the system's language.
#include <QRegularExpression>
#include <QWebEnginePage>
#include <gtest/gtest.h>

#include "support/BrowserTesting.h"
#include "support/LocalHttpServer.h"
#include "support/TestSupport.h"
#include "browser/BrowserPage.h"
#include "browser/BrowserView.h"
#include "process/WebEngineSetup.h"

static auto* const environment = ::testing::AddGlobalTestEnvironment(new BrowserTestEnvironment);

namespace {
class BrowserLanguage : public ::testing::Test {
protected:
    // As in the program: before the engine's first page exists.
    void SetUp() override { PrepareWebEngine(); }
    void TearDown() override { view.CloseView(); }

    bool Open(const std::string& url)
    {
        if (!view.GetHandle() && !view.Create(TestHost(), 10, 10, 480, 500))
            return false;
        return WaitForLoad(view.Page(), [&] { view.Navigate(url); });
    }

    QString PageText()
    {
        QString text;
        bool done = false;
        view.Page()->toPlainText([&](const QString& t) {
            text = t;
            done = true;
        });
        WaitUntil([&] { return done; });
        return text;
    }

    BrowserView view;
};
} // namespace

TEST_F(BrowserLanguage, AsksForChinesePages)
{
    LocalHttpServer server;
    ASSERT_TRUE(server.Listen());
    server.Serve("/", LocalHttpServer::Response(200, "<html><body>ok</body></html>"));
    ASSERT_TRUE(Open(server.Url("/")));
    ASSERT_FALSE(server.requests.empty());
    const QString request = QString::fromLatin1(server.requests.front());
    const QRegularExpressionMatch header =
        QRegularExpression(QStringLiteral("\r\nAccept-Language: ([^\r]*)\r\n"), QRegularExpression::CaseInsensitiveOption)
            .match(request);
    ASSERT_TRUE(header.hasMatch()) << request.toStdString();
    // The engine may add quality values; the order of the languages is what counts.
    EXPECT_TRUE(header.captured(1).remove(QRegularExpression(QStringLiteral(";q=[0-9.]+"))) == QStringLiteral("zh-CN,zh"))
        << header.captured(1).toStdString();
}

TEST_F(BrowserLanguage, ItsOwnErrorPageIsChinese)
{
    ASSERT_TRUE(Open("http://127.0.0.1:" + std::to_string(ClosedPort()) + "/"));
    ASSERT_TRUE(WaitUntil([&] { return !PageText().isEmpty(); }));
    const QString text = PageText();
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("[\\x{4e00}-\\x{9fff}]{4}")))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("This site can"))) << text.toStdString();
}
