// The finder's readers of listing and item pages, in the real browser: hand-written
// pages in the manner of other marketplaces, and the sandbox's own search, picture
// search and item pages on a catalog each test plants.
#include <QBuffer>
#include <QCryptographicHash>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QUrlQuery>
#include <gtest/gtest.h>

#include "base/ItemNumbers.h"
#include "browser/BrowserPage.h"
#include "browser/BrowserView.h"
#include "browser/HtmlDocument.h"
#include "browser/PageDriver.h"
#include "find/ItemPageReader.h"
#include "find/ListingReader.h"
#include "support/FinderTesting.h"
#include "support/BrowserTesting.h"
#include "support/ChooserAnswer.h"
#include "support/Marketplace.h"
#include "support/TestSupport.h"

static auto* const environment = ::testing::AddGlobalTestEnvironment(new BrowserTestEnvironment);

static std::ostream& operator<<(std::ostream& out, const ListingItem& item)
{
    return out << "{" << item.itemNumber << ", " << item.link << ", " << item.picture << ", " << item.title << "}";
}

namespace {

const QString HtmlType = QStringLiteral("text/html; charset=utf-8");

QByteArray Png(int width, int height, const QColor& colour)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

class PageReaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(market.Started());
        // Tall enough for a few rows of a listing, short enough that reading means scrolling.
        ASSERT_TRUE(view.Create(TestHost(), 0, 0, 1000, 600, ViewStyle::None, 0));
        document = DocumentRef(view.View());
    }
    void TearDown() override { view.CloseView(); }

    // Serves html at path, with "{port}" standing for the sandbox's port, and shows it.
    bool Show(const QString& path, QString html)
    {
        html.replace(QStringLiteral("{port}"), QString::number(market.Port()));
        return market.ServeFile(path, html.toUtf8(), HtmlType) && LoadPageAndWait(view, market.Url(path.toStdString())).empty();
    }
    std::string Url(const char* path) const { return market.Url(path); }
    std::string Picture(const char* path) const { return market.PictureUrl(path); }

    Marketplace market;
    BrowserView view;
    DocumentRef document;
};

// Links, pictures and titles the way other shops write them. Pictures that do not
// exist leave the choice to the markup alone; the two that do show their natural size.
TEST_F(PageReaderTest, ListingVariantsReadRight)
{
    ASSERT_TRUE(market.ServeFile(QStringLiteral("/fx/big.png"), Png(300, 300, Qt::red), QStringLiteral("image/png")));
    ASSERT_TRUE(market.ServeFile(QStringLiteral("/fx/badge.png"), Png(24, 24, Qt::blue), QStringLiteral("image/png")));
    ASSERT_TRUE(Show(QStringLiteral("/shop/list/index.htm"), QStringLiteral(
        "<!DOCTYPE html><html><head><meta charset=utf-8><title>list</title></head><body>"
        "<div><a href=\"../../item.htm?id=101\"><img src=\"/static/blank.gif\" data-src=\"pic/101.jpg\"></a>"
        "<a href=\"/item.htm?id=101&amp;from=title\">  连衣裙\n 一号 </a></div>"
        "<a href=\"http://127.0.0.1:{port}/item.htm?id=102\"><img data-original=\"http://img.localhost:{port}/p/102.jpg\""
        " src=\"/static/blank.gif\" alt=\"二号\"></a>"
        "<a href=\"//127.0.0.1:{port}/item.htm?spm=1&amp;ID=103#x\"><img data-lazy-src=\"//img.localhost:{port}/p/103.jpg\""
        " title=\"三号\" src=\"data:image/gif;base64,R0lGODlhAQABAAAAACw=\"></a>"
        "<a href=\"/item.htm?id=104\"><img src=\"/static/blank.gif\" data-src=\"/p/104-data.jpg\" alt=\"四号\""
        " srcset=\"s/104-300.jpg 300w,s/104-900.jpg 900w, s/104-600.jpg 600w\"></a>"
        "<a href=\"/item.htm?id=105\" title=\"五号\"><img src=\"/fx/big.png\" data-src=\"/fx/missing.jpg\"></a>"
        "<a href=\"/item.htm?id=106\"><img src=\"/fx/badge.png\" width=24 height=24 alt=\"新\">"
        "<img src=\"/static/blank.gif\" data-src=\"/p/106.jpg\" width=200 height=200> 六号</a>"
        "<a href=\"/item.htm?id=107\">七号没有图片</a>"
        "<a href=\"/promo.htm?from=1\"><img src=\"/p/promo.jpg\"></a>"
        "<a href=\"/shop.htm?user_id=108\"><img src=\"/p/shop.jpg\"></a>"
        "<a href=\"/item.htm?id=abc\"><img src=\"/p/abc.jpg\"></a>"
        "<a href=\"javascript:void(0)?id=5\"><img src=\"/p/script.jpg\"></a>"
        "<a href=\"/item.htm?id=101\"><img src=\"/p/101-again.jpg\" alt=\"又一个\"></a>"
        "<a href=\"/item.htm?id=109\"><picture><source srcset=\"/p/109-1000.webp 1000w, /p/109-500.webp 500w\">"
        "<img src=\"/p/109.jpg\" alt=\"九号\"></picture></a>"
        "<p><a rel=\"prev\" href=\"?page=0\">上一页</a> <a href=\"?page=2\" rel=\"nofollow next\">›</a></p>"
        "</body></html>")));

    const ListingPage page = ReadListing(document);
    EXPECT_TRUE(page.read);
    EXPECT_TRUE(page.scrolledToEnd);
    const std::vector<ListingItem> expected = {
        {"101", Url("/item.htm?id=101"), Url("/shop/list/pic/101.jpg"), "连衣裙 一号"},
        {"102", Url("/item.htm?id=102"), Picture("/p/102.jpg"), "二号"},
        {"103", Url("/item.htm?spm=1&ID=103#x"), Picture("/p/103.jpg"), "三号"},
        {"104", Url("/item.htm?id=104"), Url("/shop/list/s/104-900.jpg"), "四号"},
        {"105", Url("/item.htm?id=105"), Url("/fx/big.png"), "五号"},
        {"106", Url("/item.htm?id=106"), Url("/p/106.jpg"), "六号"},
        {"109", Url("/item.htm?id=109"), Url("/p/109-1000.webp"), "九号"},
    };
    EXPECT_EQ(page.items, expected);
    EXPECT_EQ(page.nextPage, Url("/shop/list/index.htm?page=2"));
}

// A page that keeps its body still and scrolls a box the size of the window, its
// pictures' srcset set only once they are seen.
TEST_F(PageReaderTest, PageScrollingAnInnerBoxIsScrolledToItsEnd)
{
    QString items;
    std::vector<ListingItem> expected;
    for (int n = 0; n < 30; ++n) {
        items += QStringLiteral("<a href=\"/item.htm?id=%1\"><img class=lazy src=\"/static/blank.gif\" "
                                "data-srcset=\"/p/%1-big.jpg 900w, /p/%1.jpg 300w\" alt=\"第%1件\"></a>").arg(n + 1);
        const std::string number = std::to_string(n + 1);
        expected.push_back({number, Url(("/item.htm?id=" + number).c_str()), Url(("/p/" + number + "-big.jpg").c_str()),
                            "第" + number + "件"});
    }
    ASSERT_TRUE(Show(QStringLiteral("/app/list.htm"), QStringLiteral(
        "<!DOCTYPE html><html><head><meta charset=utf-8><style>html,body{margin:0;height:100%;overflow:hidden}"
        "#box{height:100%;overflow-y:auto}img{display:block;width:200px;height:200px}</style></head><body>"
        "<div id=box>%1</div><script>"
        "var seen = new IntersectionObserver(function (entries) { entries.forEach(function (e) {"
        "  if (e.isIntersecting) { e.target.srcset = e.target.getAttribute('data-srcset'); seen.unobserve(e.target); }"
        "}); });"
        "document.querySelectorAll('img.lazy').forEach(function (i) { seen.observe(i); });"
        "</script></body></html>").arg(items)));

    const ListingPage page = ReadListing(document);
    EXPECT_TRUE(page.scrolledToEnd);
    EXPECT_EQ(page.items, expected);
}

TEST_F(PageReaderTest, NextPageByItsWordsAndNoneOnTheLastPage)
{
    const struct {
        const char* markup;
        const char* next;
    } cases[] = {
        // The words alone, blanks and an arrow around them; a disabled one before it.
        {"<a href=\"javascript:;\">下一页</a><a href=\"/item.htm?id=1\">下一页说明</a>"
         "<a class=n href=\"three.htm\"> 下一页 &gt; </a>", "/shop/list/three.htm"},
        // rel=next comes first, wherever it stands.
        {"<a href=\"four.htm\">下一页</a><a rel=next href=\"five.htm\">5</a>", "/shop/list/five.htm"},
        // The last page: its "next" leads nowhere, or back to the page itself.
        {"<span>下一页</span><a>下一页</a><a href=\"page.htm\">下一页</a>", ""},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(Show(QStringLiteral("/shop/list/page.htm"), QStringLiteral(
            "<!DOCTYPE html><html><head><meta charset=utf-8></head><body>"
            "<a href=\"/item.htm?id=7\"><img src=\"/p/7.jpg\" alt=\"七\"></a>%1</body></html>").arg(QString::fromUtf8(c.markup))));
        const ListingPage page = ReadListing(document);
        ASSERT_EQ(page.items.size(), 1u) << c.markup;
        EXPECT_EQ(page.nextPage, *c.next ? Url(c.next) : std::string()) << c.markup;
    }
}

class CatalogTest : public PageReaderTest {
protected:
    // Plants count items titled "<word> n", each with a picture of its own colour.
    QJsonArray PlantItems(const QString& word, int count, int firstNumber)
    {
        QJsonArray items;
        for (int n = 0; n < count; ++n) {
            const QString number = QString::number(firstNumber + n);
            const QString path = QStringLiteral("/p/item-%1.png").arg(number);
            EXPECT_TRUE(market.ServeFile(path, Png(300, 300, QColor::fromHsv(n * 7 % 360, 200, 200)),
                                         QStringLiteral("image/png")));
            items.append(QJsonObject{{"id", number}, {"title", QStringLiteral("%1 %2").arg(word).arg(n)},
                                     {"shop", QStringLiteral("小店")}, {"picture", path},
                                     {"gallery", QJsonArray{path}}});
        }
        return items;
    }
    // The picture's address as the listing puts it: relative in the first of its six
    // kinds of markup, on the image host in the others.
    std::string ListedPicture(int position, const std::string& number) const
    {
        const std::string path = "/p/item-" + number + ".png";
        return position % 6 == 0 ? market.Url(path) : market.PictureUrl(path);
    }
};

TEST_F(CatalogTest, KeywordSearchIsReadPageByPage)
{
    QJsonArray items = PlantItems(QStringLiteral("连衣裙"), 45, 5200100);
    for (const QJsonValue& other : PlantItems(QStringLiteral("牛仔裤"), 3, 5300100))
        items.insert(10, other); // other words between them
    ASSERT_TRUE(market.SetCatalog(QJsonObject{{"items", items}, {"pages", QJsonObject{{"per_page", 20}}}}));

    ASSERT_EQ(LoadPageAndWait(view, market.SearchUrl(QStringLiteral("连衣裙"))), "");
    // Unscrolled, the page holds only its first items, and lazy ones without their picture.
    const ListingPage unscrolled = ReadListingAsShown(document);
    EXPECT_EQ(unscrolled.items.size(), 12u);
    ASSERT_GE(unscrolled.items.size(), 10u);
    EXPECT_NE(unscrolled.items[9].picture, ListedPicture(9, "5200109")); // its srcset comes once seen

    // Room for a busy machine's late timers: the late items come 0.9 s after the end nears.
    ReadLimits limits;
    limits.endQuietMs = 3000;
    std::vector<std::string> pages;
    std::vector<ListingItem> found;
    for (std::string next = market.SearchUrl(QStringLiteral("连衣裙")); !next.empty() && pages.size() < 5;) {
        pages.push_back(next);
        ASSERT_EQ(LoadPageAndWait(view, next), "") << next;
        const ListingPage page = ReadListing(document, limits);
        EXPECT_TRUE(page.scrolledToEnd) << next;
        found.insert(found.end(), page.items.begin(), page.items.end());
        next = page.nextPage;
    }
    // rel=next from the first page, the words "下一页" from the second, none on the third.
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(pages[1], market.SearchUrl(QStringLiteral("连衣裙")) + "&page=2");
    EXPECT_EQ(pages[2], market.SearchUrl(QStringLiteral("连衣裙")) + "&page=3");
    ASSERT_EQ(found.size(), 45u);
    for (int n = 0; n < 45; ++n) {
        const std::string number = std::to_string(5200100 + n);
        EXPECT_EQ(found[n].itemNumber, number);
        EXPECT_EQ(ItemNumberOfLink(found[n].link), number) << found[n];
        EXPECT_EQ(found[n].link.rfind(market.Url("/item.htm?"), 0), 0u) << found[n];
        EXPECT_EQ(found[n].picture, ListedPicture(n, number)) << "position " << n;
        EXPECT_EQ(found[n].title, "连衣裙 " + std::to_string(n));
    }

    const QJsonObject state = market.State();
    EXPECT_EQ(state["searches"].toArray().first().toObject()["q"].toString(), QStringLiteral("连衣裙"));
    // The image host saw the browser's requests, each with the page as its referrer.
    bool fromImageHost = false;
    for (const QJsonValue& request : state["picture_requests"].toArray()) {
        const QJsonObject r = request.toObject();
        if (r["host"].toString().startsWith(QStringLiteral("img.localhost:"))) {
            fromImageHost = true;
            EXPECT_TRUE(r["referer"].toString().startsWith(QString::fromStdString(market.Url("/")))) << r["path"].toString().toStdString();
        }
    }
    EXPECT_TRUE(fromImageHost);
}

// The shop of each item, whichever way the page shows it: a link to the shop's own host,
// a link with the seller's id, a box carrying the id, the page's configuration script or
// a hidden field; a card that shows none leaves it to the item page.
TEST_F(CatalogTest, ShopsAreReadWhereverThePageShowsThem)
{
    QJsonArray items = PlantItems(QStringLiteral("台灯"), 6, 8100000);
    for (int n = 0; n < 6; ++n) {
        QJsonObject item = items[n].toObject();
        item["shop"] = n % 2 ? QStringLiteral("灯具<小>铺") : QStringLiteral("明亮家居");
        item["shop_id"] = n % 2 ? QStringLiteral("300002") : QStringLiteral("300001");
        items[n] = item;
    }
    ASSERT_TRUE(market.SetCatalog(QJsonObject{{"items", items}}));
    const std::string port = market.Host().substr(market.Host().rfind(':'));
    // A shop's host carries the shop's own number, which is not its seller's.
    const SellerShop bright{"", "http://shop9300001.localhost" + port + "/", "明亮家居"};
    const SellerShop lamps{"", Url("/shop.htm?user_id=300002"), "灯具<小>铺"};
    ASSERT_EQ(LoadPageAndWait(view, market.SearchUrl(QStringLiteral("台灯"))), "");
    const ListingPage page = ReadListing(document);
    ASSERT_EQ(page.items.size(), 6u);
    const SellerShop listed[] = {bright, lamps, {"300001", "", "明亮家居"}, {}, bright, lamps};
    for (int n = 0; n < 6; ++n)
        EXPECT_EQ(page.items[n].shop, listed[n]) << n << " " << page.items[n].shop.id << "|" << page.items[n].shop.link
                                                 << "|" << page.items[n].shop.name;
    // Item pages: by the item's number, a link, the configuration script, a hidden field.
    const SellerShop onPage[] = {{"", "http://shop9300001.localhost" + port + "/", "明亮家居"},
                                 {"300002", "", "灯具<小>铺"},
                                 {"300001", "", "明亮家居"}};
    for (int n = 0; n < 3; ++n) {
        ASSERT_EQ(LoadPageAndWait(view, Url(("/item.htm?id=" + std::to_string(8100000 + n)).c_str())), "");
        const SellerShop shop = ReadItemPage(document).shop;
        EXPECT_EQ(shop, onPage[(8100000 + n) % 3]) << n << " " << shop.id << "|" << shop.link << "|" << shop.name;
    }
}

TEST_F(CatalogTest, KeywordSearchReturnsWhatTheCatalogSays)
{
    QJsonArray items = PlantItems(QStringLiteral("红色外套"), 3, 4400100);
    for (const QJsonValue& other : PlantItems(QStringLiteral("蓝色 Jacket"), 3, 4400200))
        items.append(other);
    ASSERT_TRUE(market.SetCatalog(QJsonObject{
        {"items", items}, {"keywords", QJsonObject{{"同款", QJsonArray{"4400201", "4400102", "4400999"}}}}}));
    const struct {
        const char* words;
        std::vector<std::string> numbers;
    } cases[] = {
        {"同款", {"4400201", "4400102"}}, // the catalog's list for exactly these words, unknown numbers left out
        {"jacket 外套", {"4400100", "4400101", "4400102", "4400200", "4400201", "4400202"}}, // any word, any case
        {"蓝色  ", {"4400200", "4400201", "4400202"}},
        {"", {"4400100", "4400101", "4400102", "4400200", "4400201", "4400202"}},
        {"绿色", {}},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(LoadPageAndWait(view, market.SearchUrl(QString::fromUtf8(c.words))), "") << c.words;
        std::vector<std::string> numbers;
        for (const ListingItem& item : ReadListingAsShown(document).items)
            numbers.push_back(item.itemNumber);
        EXPECT_EQ(numbers, c.numbers) << c.words;
    }
}

// Every shape of upload page a person can use: the file input itself, a hidden one
// behind a button, behind a styled link, or behind the button of a drop area.
TEST_F(CatalogTest, PictureSearchUploadsThePictureFromEveryShapeOfPageAndListsItsResults)
{
    QJsonArray items = PlantItems(QStringLiteral("手表"), 8, 7700100);
    ASSERT_TRUE(market.SetCatalog(QJsonObject{{"items", items},
                                              {"picture_results", QJsonArray{"7700105", "7700101", "7700199"}}}));
    const QString own = WriteTestPicture(QStringLiteral("own.png"), Qt::darkGreen, 240);
    const struct {
        const char* shape;
        const char* clicked; // what the person clicks
        bool inputShown;
    } shapes[] = {
        {"visible", "J_PictureFile", true},
        {"button", "J_PictureSearch", false},
        {"link", "J_PictureLink", false},
        {"drop", "J_PictureDropButton", false},
    };
    PageDriver driver;
    ASSERT_TRUE(driver.AttachToWindow(view.GetHandle()));
    ChooserAnswer answer(view.Page());
    int searched = 0;
    for (const auto& s : shapes) {
        ASSERT_TRUE(market.SetScenario(QStringLiteral("picture-upload-shape"), QString::fromLatin1(s.shape)));
        ASSERT_EQ(LoadPageAndWait(view, market.Url(Marketplace::PictureSearchPath)), "") << s.shape;
        EXPECT_EQ(document.Call("var input = document.getElementById('J_PictureFile');\n"
                                "return input !== null && getComputedStyle(input).display !== 'none';")
                      .toBool(),
                  s.inputShown)
            << s.shape;
        if (std::string(s.shape) == "drop") {
            EXPECT_NE(document.CallText("return document.body.innerText;").find("把图片拖到这里"), std::string::npos);
        }
        answer.Expect(own);
        ASSERT_TRUE(WaitForLoad(view.Page(), [&] { driver.ClickButton(s.clicked, PageDriver::ById); })) << s.shape;
        EXPECT_TRUE(answer.Answered()) << s.shape;

        const ListingPage page = ReadListing(document);
        std::vector<std::string> numbers;
        for (const ListingItem& item : page.items)
            numbers.push_back(item.itemNumber);
        EXPECT_EQ(numbers, (std::vector<std::string>{"7700105", "7700101"})) << s.shape; // an unknown number is left out
        EXPECT_EQ(page.nextPage, "") << s.shape;
        const QJsonArray searches = market.State()["picture_searches"].toArray();
        ASSERT_EQ(searches.size(), ++searched) << s.shape;
        EXPECT_EQ(searches.last().toObject()["name"].toString(), QStringLiteral("own.png"));
        EXPECT_EQ(searches.last().toObject()["sha256"].toString(),
                  QCryptographicHash::hash(ReadFileBytes(own), QCryptographicHash::Sha256).toHex());
    }
}

// Item pages that hold no item: refusals, a log-in page, a slider check and the page an
// item gone away sends the browser to. None of them gives a picture of an item.
TEST_F(CatalogTest, ItemPagesThatAreNoItemPageSayWhatTheyAre)
{
    ASSERT_TRUE(market.SetCatalog(QJsonObject{{"items", PlantItems(QStringLiteral("茶杯"), 6, 8800100)}}));
    ASSERT_TRUE(market.SetScenario(QStringLiteral("item-page-status"),
                                   QJsonObject{{"8800100", 403}, {"8800101", 429},
                                               {"8800102", QJsonObject{{"status", 429}, {"retry_after", 5}}}}));
    ASSERT_TRUE(market.SetScenario(QStringLiteral("item-page-login"), QJsonObject{{"items", QJsonArray{"8800103"}}}));
    ASSERT_TRUE(market.SetScenario(QStringLiteral("item-page-check"), QJsonObject{{"items", QJsonArray{"8800104"}}}));
    ASSERT_TRUE(market.SetScenario(QStringLiteral("after-complaint"), QJsonObject{{"8800105", "gone-redirect"}}));
    const auto item = [](const char* number) { return std::string("/item.htm?id=") + number; };
    const auto text = [&] { return QString::fromStdString(document.CallText("return document.body.innerText;")); };
    const auto has = [&](const char* selector) {
        return document.Call("return document.querySelector(args[0]) !== null;", QJsonArray{selector}).toBool();
    };

    const struct {
        const char* number;
        const char* loaded; // LoadPage's answer
        const char* words;
        const char* retryAfter; // the 429's header
    } refusals[] = {
        {"8800100", "HTTP 403", "您的访问被拒绝", ""},
        {"8800101", "HTTP 429", "访问太频繁", "30"},
        {"8800102", "HTTP 429", "请 5 秒后再刷新页面", "5"},
    };
    for (const auto& r : refusals) {
        EXPECT_EQ(LoadPageAndWait(view, Url(item(r.number).c_str())), r.loaded) << r.number;
        EXPECT_TRUE(text().contains(QString::fromUtf8(r.words))) << r.number << " " << text().toStdString();
        EXPECT_TRUE(ReadItemPictures(document).empty()) << r.number;
        const Marketplace::Answer answer = market.Request(QString::fromStdString(item(r.number)));
        EXPECT_EQ(answer.headers.value("retry-after"), QByteArray(r.retryAfter)) << r.number;
    }

    // Sent on to the log-in page, which knows where to send the browser back to.
    const Marketplace::Answer toLogIn = market.Request(QStringLiteral("/item.htm?id=8800103&spm=a"));
    EXPECT_EQ(toLogIn.status, 302);
    EXPECT_EQ(toLogIn.headers.value("location"), "/member/login.jhtml?redirectURL=%2Fitem.htm%3Fid%3D8800103%26spm%3Da");
    ASSERT_EQ(LoadPageAndWait(view, Url("/item.htm?id=8800103")), "");
    const QUrl logIn = view.Page()->url();
    EXPECT_EQ(logIn.path(), QLatin1String(Marketplace::LoginPath));
    EXPECT_EQ(QUrlQuery(logIn).queryItemValue(QStringLiteral("redirectURL"), QUrl::FullyDecoded),
              QStringLiteral("/item.htm?id=8800103"));
    EXPECT_TRUE(has("input[type=password]"));
    EXPECT_TRUE(ReadItemPictures(document).empty());

    // The slider check: a track, a knob, its words and its own small logo.
    ASSERT_EQ(LoadPageAndWait(view, Url(item("8800104").c_str())), "");
    EXPECT_TRUE(has(".nc_scale #nc_1_n1z.btn_slide"));
    EXPECT_TRUE(text().contains(QStringLiteral("请按住滑块，拖动到最右边")));
    EXPECT_EQ(document.Call("var logo = document.querySelector('img'); return logo ? logo.naturalWidth : 0;").toInt(), 100);
    EXPECT_TRUE(ReadItemPictures(document).empty());

    // Gone once a complaint about it is accepted: until then the item as it was.
    ASSERT_EQ(LoadPageAndWait(view, Url(item("8800105").c_str())), "");
    EXPECT_EQ(ReadItemPictures(document), std::vector<std::string>{Picture("/p/item-8800105.png")});
    ASSERT_TRUE(market.MarkAccepted({QStringLiteral("8800105")}));
    const Marketplace::Answer moved = market.Request(QString::fromStdString(item("8800105")));
    EXPECT_EQ(moved.status, 302);
    EXPECT_EQ(moved.headers.value("location"), "/item-gone.htm?id=8800105");
    ASSERT_EQ(LoadPageAndWait(view, Url(item("8800105").c_str())), "");
    EXPECT_EQ(view.Page()->url().path(), QStringLiteral("/item-gone.htm"));
    EXPECT_TRUE(text().contains(QStringLiteral("商品不存在")));
    EXPECT_FALSE(has("input[type=password]") || has("[id^=nc_]"));
    EXPECT_TRUE(ReadItemPictures(document).empty());
}

// A page whose load never ends (a picture of one pixel that never comes) is still read,
// and each of its scroll steps settles without waiting for that picture.
TEST_F(CatalogTest, PageThatNeverFinishesLoadingIsReadAllTheSame)
{
    ASSERT_TRUE(market.SetCatalog(QJsonObject{{"items", PlantItems(QStringLiteral("围巾"), 16, 6600100)}}));
    ASSERT_TRUE(market.SetScenario(QStringLiteral("never-completes")));
    ReadLimits limits;
    limits.loadMs = 2000;
    EXPECT_EQ(LoadPageAndWait(view, market.SearchUrl(QStringLiteral("围巾")), limits), "页面加载超时");
    ASSERT_TRUE(WaitUntil([&] { return ReadListingAsShown(document).items.size() == 12; }));

    // Were the pixel waited for, every step would take the whole settle limit.
    limits.settleMs = 60000;
    limits.scrollMs = 120000;
    const ListingPage page = ReadListing(document, limits);
    EXPECT_TRUE(page.scrolledToEnd);
    ASSERT_EQ(page.items.size(), 16u);
    for (int n = 0; n < 16; ++n)
        EXPECT_EQ(page.items[n].picture, ListedPicture(n, std::to_string(6600100 + n))) << n;

    // The next load is not taken for the end of the one it cuts short.
    ASSERT_TRUE(market.SetScenario(QStringLiteral("never-completes"), QJsonValue::Null));
    ASSERT_EQ(LoadPageAndWait(view, market.Url("/item.htm?id=6600103")), "");
    EXPECT_EQ(document.CallText("return document.readyState;"), "complete");
    EXPECT_EQ(ReadItemPictures(document), std::vector<std::string>{market.PictureUrl("/p/item-6600103.png")});
}

// Gallery pictures of every size, the later thumbnails and the description's pictures
// loaded only once seen; badges and icons on the page besides.
TEST_F(CatalogTest, ItemPageGivesItsPicturesOfAtLeast200Pixels)
{
    const struct {
        const char* path;
        int width, height;
        bool taken;
    } gallery[] = {
        {"/p/main.png", 800, 800, true},  {"/p/wide.png", 400, 200, true},   {"/p/narrow.png", 199, 400, false},
        {"/p/small.png", 150, 150, false}, {"/p/lazy.png", 250, 250, true},  {"/p/main.png", 800, 800, false},
    };
    QJsonArray paths;
    std::vector<std::string> expected;
    for (const auto& g : gallery) {
        ASSERT_TRUE(market.ServeFile(QString::fromUtf8(g.path), Png(g.width, g.height, Qt::gray), QStringLiteral("image/png")));
        paths.append(QString::fromUtf8(g.path));
        if (g.taken)
            expected.push_back(market.PictureUrl(g.path));
    }
    ASSERT_TRUE(market.ServeFile(QStringLiteral("/p/detail.png"), Png(600, 900, Qt::white), QStringLiteral("image/png")));
    expected.push_back(market.PictureUrl("/p/detail.png"));
    // Many pictures: only the first 30 are taken.
    QJsonArray many;
    std::vector<std::string> first30;
    const QByteArray picture = Png(220, 220, Qt::yellow);
    for (int n = 0; n < 34; ++n) {
        const QString path = QStringLiteral("/p/many-%1.png").arg(n);
        ASSERT_TRUE(market.ServeFile(path, picture, QStringLiteral("image/png")));
        many.append(path);
        if (n < 30)
            first30.push_back(market.PictureUrl(path.toStdString()));
    }
    ASSERT_TRUE(market.SetCatalog(QJsonObject{{"items", QJsonArray{
        QJsonObject{{"id", "880001"}, {"title", "相机"}, {"gallery", paths}, {"details", QJsonArray{"/p/detail.png"}}},
        QJsonObject{{"id", "880002"}, {"title", "镜头"}, {"gallery", many}}}}}));

    ASSERT_EQ(LoadPageAndWait(view, market.Url("/item.htm?id=880001")), "");
    EXPECT_EQ(ReadItemPictures(document), expected);
    ASSERT_EQ(LoadPageAndWait(view, market.Url("/item.htm?id=880002")), "");
    EXPECT_EQ(ReadItemPictures(document), first30);

    // A page that is not there says so; reading it finds nothing.
    EXPECT_EQ(LoadPageAndWait(view, market.Url("/item.htm?id=880003")), "HTTP 404");
    EXPECT_TRUE(ReadItemPictures(document).empty());
}

// Item pages as marketplaces build them, written three ways: a promoted shop above the
// item, a column of other shops' items (the seller's own listing among them) before its
// pictures, its seller below it and in its configuration. Only the item's own pictures
// and its own seller are read, whichever way the page is written.
TEST_F(CatalogTest, AnItemPageGivesItsOwnPicturesAndSellerNotThoseItRecommendsOrPromotes)
{
    const QByteArray big = Png(480, 480, Qt::darkCyan);
    for (const char* path : {"/p/own-1.png", "/p/own-2.png", "/p/own-detail.png", "/p/seller-original.png",
                             "/p/other-a.png", "/p/other-b.png"})
        ASSERT_TRUE(market.ServeFile(QString::fromUtf8(path), big, QStringLiteral("image/png")));
    const auto item = [](const char* id, const char* shop, const char* sellerId, const char* picture, QJsonArray gallery,
                         QJsonArray details) {
        return QJsonObject{{"id", id}, {"title", QStringLiteral("茶壶 %1").arg(QLatin1String(id))}, {"shop", QString::fromUtf8(shop)},
                           {"shop_id", sellerId}, {"picture", picture}, {"gallery", gallery}, {"details", details}};
    };
    ASSERT_TRUE(market.SetCatalog(QJsonObject{{"items", QJsonArray{
        item("8900010", "被看的店", "400010", "/p/own-1.png", {"/p/own-1.png", "/p/own-2.png"}, {"/p/own-detail.png"}),
        item("8900001", "原图的店", "400001", "/p/seller-original.png", {"/p/seller-original.png"}, {}),
        item("8900002", "别家甲", "400002", "/p/other-a.png", {"/p/other-a.png"}, {}),
        item("8900003", "别家乙", "400003", "/p/other-b.png", {"/p/other-b.png"}, {})}}}));
    const std::string port = market.Host().substr(market.Host().rfind(':'));
    const std::string host = "http://shop9400010.localhost" + port + "/";
    const struct {
        int markup;
        SellerShop shop;
    } pages[] = {
        {0, {"400010", host, "被看的店"}},
        {1, {"400010", "http://store.localhost" + port + "/shop/view_shop.htm?user_number_id=400010", "被看的店"}},
        {2, {"400010", host, "被看的店"}},
    };
    const std::vector<std::string> own = {Picture("/p/own-1.png"), Picture("/p/own-2.png"), Picture("/p/own-detail.png")};
    for (const auto& p : pages) {
        ASSERT_TRUE(market.SetScenario(QStringLiteral("item-page-shape"),
                                       QJsonObject{{"recommended", QJsonArray{"8900001", "8900002", "8900003"}},
                                                   {"markup", p.markup}}));
        ASSERT_EQ(LoadPageAndWait(view, Url("/item.htm?id=8900010")), "") << p.markup;
        // The page does show the others: the reader leaves them out.
        EXPECT_EQ(document.Call("return document.querySelectorAll('img[src*=\"seller-original\"]').length;").toInt(), 1);
        const ItemPage page = ReadItemPage(document);
        EXPECT_EQ(page.pictures, own) << "markup " << p.markup;
        EXPECT_EQ(page.shop, p.shop) << "markup " << p.markup << ": " << page.shop.id << "|" << page.shop.link << "|"
                                     << page.shop.name;
    }

    // The page an item gone away sends the browser to, recommending the seller's original.
    ASSERT_TRUE(market.SetScenario(QStringLiteral("after-complaint"), QJsonObject{{"8900010", "gone-redirect"}}));
    ASSERT_TRUE(market.MarkAccepted({QStringLiteral("8900010")}));
    for (int markup = 0; markup < 3; ++markup) {
        ASSERT_TRUE(market.SetScenario(QStringLiteral("item-page-shape"),
                                       QJsonObject{{"recommended", QJsonArray{"8900001", "8900002"}}, {"markup", markup}}));
        ASSERT_EQ(LoadPageAndWait(view, Url("/item.htm?id=8900010")), "");
        ASSERT_EQ(view.Page()->url().path(), QStringLiteral("/item-gone.htm"));
        const ItemPage gone = ReadItemPage(document);
        EXPECT_TRUE(gone.read);
        EXPECT_TRUE(gone.pictures.empty()) << "markup " << markup << ": " << gone.pictures.front();
        EXPECT_FALSE(gone.shop.Known()) << "markup " << markup << ": " << gone.shop.id << "|" << gone.shop.link;
    }
}

// Markup the sandbox does not write: recommendations as bare boxes whose pictures sit
// beside their links, a promotion marked only in a picture's label, a description whose
// pictures link to the picture files and to the brand's story (and whose words hold the
// mark inside a word of their own), a lone recommended item, and the seller in the page's
// configuration after a script of other items' sellers, and in a data attribute beside
// a link to the seller's other items.
TEST_F(PageReaderTest, OwnPicturesAreToldFromLinksAndStructureOnUnseenMarkup)
{
    for (const char* path : {"/fx/a.png", "/fx/b.png", "/fx/c.png", "/fx/rec1.png", "/fx/rec2.png", "/fx/ad.png",
                             "/fx/lone.png", "/fx/more.png"})
        ASSERT_TRUE(market.ServeFile(QString::fromUtf8(path), Png(300, 300, Qt::darkGreen), QStringLiteral("image/png")));
    ASSERT_TRUE(Show(QStringLiteral("/goods/detail.htm"), QStringLiteral(
        "<!DOCTYPE html><html><head><meta charset=utf-8><title>x</title>"
        "<script>var also = [{\"itemId\": \"71\", \"sellerId\": \"9971\"}];</script></head><body>"
        "<div><div><img src=\"/fx/ad.png\" alt=\"赞助商\"><b>今日好价</b><a href=\"//shop5550.example.com/\">好价店</a></div>"
        "<div><div><img src=\"/fx/rec1.png\"><span><a href=\"/goods/detail.htm?id=71\">同款一</a></span></div>"
        "<div><img src=\"/fx/rec2.png\"><span><a href=\"/goods/detail.htm?id=72\">同款二</a></span>"
        "<a href=\"/shop.htm?seller_id=9972\">别家</a></div></div>"
        "<div><img src=\"/fx/a.png\"><a href=\"/goods/detail.htm?id=70#pics\"><img src=\"/fx/b.png\"></a></div>"
        "<h1>我们的宝贝</h1><script>var cfg = {itemId: 70, userNumberId: 4242};</script><div data-seller-id=\"4242\"><a href=\"/list.htm?seller_id_list=4242\">全部宝贝</a></div>"
        "<div><a href=\"/fx/c.png\"><img src=\"/fx/c.png\"></a><p>详情：本店广告衫</p>"
        "<a href=\"/brand/story.htm\"><img src=\"/fx/more.png\"></a></div>"
        "<ul><li>看过的人还看了<a href=\"/goods/detail.htm?id=73\"><img src=\"/fx/lone.png\"></a></li></ul></div>"
        "</body></html>")));
    // The page is item 70 itself.
    ASSERT_EQ(LoadPageAndWait(view, Url("/goods/detail.htm?id=70")), "");
    const ItemPage page = ReadItemPage(document);
    EXPECT_EQ(page.pictures,
              (std::vector<std::string>{Url("/fx/a.png"), Url("/fx/b.png"), Url("/fx/c.png"), Url("/fx/more.png")}));
    EXPECT_EQ(page.shop.id, "4242");
    EXPECT_EQ(page.shop.link, "");
}

} // namespace
