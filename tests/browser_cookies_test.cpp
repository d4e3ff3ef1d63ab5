// Requests made beside the browser carry the cookies the browser would send: the
// log-in made in the view opens the marketplace's pages to them too.
#include <QWebEngineProfile>
#include <gtest/gtest.h>

#include "browser/BrowserCookies.h"
#include "browser/BrowserPage.h"
#include "browser/BrowserView.h"
#include "net/HttpRequest.h"
#include "support/BrowserTesting.h"
#include "support/Marketplace.h"
#include "support/TestSupport.h"

static auto* const environment = ::testing::AddGlobalTestEnvironment(new BrowserTestEnvironment);

TEST(BrowserCookies, RequestsBesideTheBrowserCarryItsLogIn)
{
    Marketplace market;
    ASSERT_TRUE(market.Started());
    BrowserView::SetProfileDirectory(TestDirectory() + QStringLiteral("/profile-cookies"));
    BrowserView view;
    ASSERT_TRUE(view.Create(TestHost(), 10, 10, 480, 500, ViewStyle::None, 0));
    BrowserCookies cookies(view.Page()->profile());
    const std::string history = market.Url(Marketplace::HistoryPath);
    EXPECT_EQ(cookies.HeaderFor(history), "");

    ASSERT_TRUE(LogIn(view, market));
    ASSERT_TRUE(WaitUntil([&] { return cookies.HeaderFor(history).find("sandbox_login=") != std::string::npos; }));
    // Only where the browser would send it: the picture host is another host.
    EXPECT_EQ(cookies.HeaderFor("http://img.localhost:" + std::to_string(market.Port()) + "/img/1.png")
                  .find("sandbox_login="),
              std::string::npos);

    HttpRequest plain{history};
    EXPECT_EQ(ResponseText(SendHttpRequest(plain)).find("商品编号:"), std::string::npos); // the log-in page
    HttpRequest withCookies{history};
    withCookies.headers = "Cookie: " + cookies.HeaderFor(history) + "\r\n";
    EXPECT_NE(ResponseText(SendHttpRequest(withCookies)).find("商品编号:"), std::string::npos);
    view.CloseView();
}
