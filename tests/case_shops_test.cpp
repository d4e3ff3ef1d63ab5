// Shops: one key however a shop is written, and the seller's authorised shops, whose
// copies are never offered for a complaint.
#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include "cases/BookConnection.h"

#include "cases/CaseBook.h"
#include "cases/ShopKey.h"
#include "support/CaseFixtures.h"
#include "support/TestSupport.h"

namespace {

TEST(ShopKey, OneKeyPerShopHoweverItIsWritten)
{
    const struct {
        const char* given;
        const char* key;
    } cases[] = {
        {"123", "id:123"},
        {" ０１２３　", "id:123"},
        // A shop's own number (its host, shop_id, "shop:N") is not its seller's.
        {"https://shop123.example.com/", "shop:123"},
        {"http://SHOP123.example.com/index.htm?spm=a1", "shop:123"},
        {"//shop123.example.com", "shop:123"},
        {"shop123.example.com", "shop:123"},
        {"shop:0123", "shop:123"},
        {" SHOP: １２３ ", "shop:123"},
        {"shop:abc", ""},
        {"https://store.example.com/shop.htm?user_id=123", "id:123"},
        {"/shop.htm?user_id=123", "id:123"},
        {"https://store.example.com/view?seller_id=00123&x=1", "id:123"},
        {"https://store.example.com/view?shop_id=123", "shop:123"},
        {"https://store.example.com/view?shopId=123", "shop:123"},
        {"//store.example.com/shop/view_shop.htm?user_number_id=123", "id:123"},
        {"https://store.example.com/view?userNumberId=123", "id:123"},
        {"https://store.example.com/view?sellerId=123", "id:123"},
        {"https://store.example.com/view?USER_ID=123", "id:123"},
        // The seller's number before the shop's; one that is no number does not count.
        {"https://store.example.com/view?sellerId=abc&shopId=77&user_id=78", "id:78"},
        {"https://store.example.com/view?sellerId=abc&shopId=77", "shop:77"},
        // An item's id is no shop's.
        {"https://store.example.com/item.htm?id=555", "link:store.example.com/item.htm?id=555"},
        // Otherwise the link, normalised: scheme, www., port, trailing /, "#", query order and tracking do not count.
        {"https://www.Brand.example.com:443/shop/abc/?b=2&spm=x.y&a=1#top", "link:brand.example.com/shop/abc?a=1&b=2"},
        {"http://brand.example.com/shop/abc?utm_source=q&a=1&b=2", "link:brand.example.com/shop/abc?a=1&b=2"},
        {"https://brand.example.com/shop/abc?a=1&b=3", "link:brand.example.com/shop/abc?a=1&b=3"},
        {"https://shopx.example.com/", "link:shopx.example.com"},
        {"https://www.shop123.example.com/", "shop:123"},
        {"https://brand.example.com/shop?a&b=", "link:brand.example.com/shop?a=&b="},
        {"https://brand.example.com/店铺/一号", "link:brand.example.com/%E5%BA%97%E9%93%BA/%E4%B8%80%E5%8F%B7"},
        // No key: no link and no number.
        {"", ""},
        {"   ", ""},
        {"某某旗舰店", ""},
        {"a shop name", ""},
        {"ftp://shop123.example.com/", ""},
        {"12 34", ""},
        {"https://www./shop", ""},
        {"https://localhost/shop", ""},
        {"/", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ShopKeyOf(c.given), c.key) << c.given;
}

TEST(ShopKey, APageShowingIdAndLinkIsKnownByEither)
{
    const struct {
        ShopRef shop;
        const char* first;
        const char* second;
    } cases[] = {
        {{"456", "https://shop123.example.com", "店"}, "id:456", "shop:123"},
        {{"123", "https://shop123.example.com", "店"}, "id:123", "shop:123"}, // two numbers, two keys
        {{"123", "/shop.htm?user_id=0123", "店"}, "id:123", ""},
        {{"shop:123", "", "店"}, "shop:123", ""},
        {{"", "https://brand.example.com/shop", "店"}, "link:brand.example.com/shop", ""},
        {{"tb-seller", "", ""}, "id:tb-seller", ""},
        {{"", "", " 某某旗舰店 "}, "name:某某旗舰店", ""},
        {{"", "not a link", "某某旗舰店"}, "name:某某旗舰店", ""},
        {{}, "", ""},
    };
    for (const auto& c : cases) {
        const ShopKeys keys = ShopKeysOf(c.shop);
        EXPECT_EQ(keys.first, c.first) << c.shop.id << " " << c.shop.link;
        EXPECT_EQ(keys.second, c.second) << c.shop.id << " " << c.shop.link;
    }
}

TEST(AuthorisedShops, AddingMarksTheOpenCasesAndRemovingGivesThemBack)
{
    QTemporaryDir dir;
    CaseBook book;
    ASSERT_TRUE(book.Open(dir.path()));
    ASSERT_TRUE(WaitUntil([&] { return !book.Busy(); }));
    const QDateTime t = LocalTime("2026-12-01 10:00:00");
    const ShopRef distributor{"", "https://store.example.com/shop.htm?user_number_id=123", "经销商"};
    const ShopRef byId{"123", "", "经销商"};
    const ShopRef other{"999", "", "别家"};
    EventBatch batch;
    batch.found = {FindOf("1", t, "盗图", 90, distributor), FindOf("2", t, "疑似", 60, byId),
                   FindOf("3", t, "盗图", 90, distributor), FindOf("4", t, "盗图", 90, other)};
    batch.filings = {FilingOf("2", t.addDays(1)), FilingOf("3", t.addDays(1))};
    batch.rechecks = {RecheckOf("2", t.addDays(9), "仍在盗用"), RecheckOf("3", t.addDays(9), "已下架")};
    ASSERT_EQ(book.Write(batch).added, 8);
    auto status = [&](const char* item) { return CaseStatusText(book.Queries().Case(item)->status); };
    ASSERT_EQ(book.Queries().DueForRefiling(7, t.addDays(10)).size(), 1u);

    QString problem;
    EXPECT_FALSE(book.AddAuthorisedShop("经销商", "经销商", &problem));
    EXPECT_EQ(problem, QStringLiteral("不是店铺链接或编号"));
    const QDateTime added = t.addDays(10);
    ASSERT_TRUE(book.AddAuthorisedShop("/shop.htm?user_id=123", "经销商", &problem, added)) << problem.toStdString();
    EXPECT_STREQ(status("1"), "授权");
    EXPECT_STREQ(status("2"), "授权");
    EXPECT_STREQ(status("3"), "已下架"); // gone, so nothing to allow
    EXPECT_STREQ(status("4"), "待投诉");
    EXPECT_EQ(book.Queries().Case("1")->statusAt, added);
    EXPECT_TRUE(book.Queries().DueForRefiling(7, t.addDays(10)).empty());
    EXPECT_TRUE(book.IsAuthorised(distributor));
    EXPECT_TRUE(book.IsAuthorised({"123", "//shop555.example.com", ""})); // the page's shop number is another
    EXPECT_FALSE(book.IsAuthorised({"777", "//shop123.example.com", ""})); // a shop's number is no seller's
    EXPECT_FALSE(book.IsAuthorised(other));
    EXPECT_FALSE(book.IsAuthorised({"", "", "经销商"}));

    // A copy of the shop found later is authorised from the start.
    ASSERT_EQ(book.Found(FindOf("5", t.addDays(11), "盗图", 90, byId)).added, 1);
    EXPECT_STREQ(status("5"), "授权");
    // Found again after it came down, the copy is open again: authorised.
    ASSERT_EQ(book.Found(FindOf("3", t.addDays(12), "盗图", 90, distributor)).added, 1);
    EXPECT_STREQ(status("3"), "授权");

    const std::vector<AuthorisedShop> shops = book.AuthorisedShops();
    ASSERT_EQ(shops.size(), 1u);
    EXPECT_EQ(shops[0].key, "id:123");
    EXPECT_EQ(shops[0].given, "/shop.htm?user_id=123");
    EXPECT_EQ(shops[0].name, "经销商");
    EXPECT_EQ(shops[0].added, added);

    ASSERT_TRUE(book.RemoveAuthorisedShop("id:123"));
    EXPECT_STREQ(status("1"), "待投诉");
    EXPECT_STREQ(status("2"), "仍在盗用");
    EXPECT_STREQ(status("3"), "仍在盗用");
    EXPECT_STREQ(status("5"), "待投诉");
    EXPECT_TRUE(book.AuthorisedShops().empty());
    EXPECT_EQ(book.Queries().DueForRefiling(7, t.addDays(13)).size(), 2u);
}

// A case whose shop an older find took from a promoted block gets its seller once its
// item page is read again: the promoted shop's key goes, so allowing that shop does not
// allow the copy.
TEST(AuthorisedShops, ACaseTakesItsSellerWhenItsPageIsReadAgain)
{
    QTemporaryDir dir;
    CaseBook book;
    ASSERT_TRUE(book.Open(dir.path()));
    ASSERT_TRUE(WaitUntil([&] { return !book.Busy(); }));
    const QDateTime t = LocalTime("2026-12-01 10:00:00");
    const ShopRef promoted{"", "https://shop777.example.com/", "推广 · 店铺特惠 · 限时特惠"};
    ASSERT_EQ(book.Found(FindOf("1", t, "盗图", 90, promoted)).added, 1);
    EXPECT_EQ(book.Queries().Case("1")->shopKey, "shop:777");

    RecheckEvent again = RecheckOf("1", t.addDays(8), "仍在盗用");
    again.shop = {"510", "https://shop9510.example.com/", "卖家的店"};
    ASSERT_EQ(book.Rechecked(again).added, 1);
    std::optional<CaseRow> row = book.Queries().Case("1");
    EXPECT_EQ(row->shopKey, "id:510");
    EXPECT_EQ(row->shopName, "卖家的店");
    ASSERT_TRUE(book.AddAuthorisedShop("//shop777.example.com", "特惠"));
    EXPECT_STREQ(CaseStatusText(book.Queries().Case("1")->status), "仍在盗用");

    // A re-check whose page told no shop (a refusal) leaves the shop as it is; a later find
    // from a listing adds what its card shows.
    ASSERT_EQ(book.Rechecked(RecheckOf("1", t.addDays(9), "无法打开")).added, 1);
    ASSERT_EQ(book.Found(FindOf("1", t.addDays(10), "盗图", 91, {"", "", "卖家的店"})).added, 1);
    row = book.Queries().Case("1");
    EXPECT_EQ(row->shopKey, "id:510");
    EXPECT_STRNE(CaseStatusText(row->status), "授权");
}

TEST(OwnShops, TheSellersShopIsKnownByIdOrLinkAndKeptApartFromTheAuthorised)
{
    QTemporaryDir dir;
    CaseBook book;
    ASSERT_TRUE(book.Open(dir.path()));
    ASSERT_TRUE(WaitUntil([&] { return !book.Busy(); }));
    const QDateTime t = LocalTime("2026-12-01 10:00:00");
    // As a listing card that links the seller shows it (a shop's own host tells no seller).
    const ShopRef mine{"", "/shop.htm?user_id=555", "我的店"};
    ASSERT_EQ(book.Found(FindOf("1", t, "盗图", 90, mine)).added, 1);

    // As the item page of 我的链接 shows it: an id and a link of another number.
    QString problem;
    ASSERT_TRUE(book.SetOwnShop({"555", "//shop555.example.com", "我的店"}, true, &problem, t.addDays(1)))
        << problem.toStdString();
    EXPECT_TRUE(book.IsOwnShop(mine));
    EXPECT_TRUE(book.IsOwnShop({"", "/shop.htm?user_id=555", ""}));
    EXPECT_FALSE(book.IsAuthorised(mine));
    EXPECT_FALSE(book.IsOwnShop({"556", "", ""}));
    EXPECT_STREQ(CaseStatusText(book.Queries().Case("1")->status), "授权"); // never offered for a complaint
    EXPECT_TRUE(book.AuthorisedShops().empty());
    ASSERT_EQ(book.OwnShops().size(), 1u);
    EXPECT_EQ(book.OwnShops()[0].key, "id:555");
    EXPECT_EQ(book.OwnShops()[0].kind, ShopKind::Own);

    // No id and no link: nothing to know it by again.
    EXPECT_FALSE(book.SetOwnShop({"", "", "我的店"}, true, &problem));
    EXPECT_FALSE(problem.isEmpty());

    // An authorised shop the seller marks as their own changes kind; unmarking an
    // authorised shop leaves it authorised.
    ASSERT_TRUE(book.AddAuthorisedShop("777", "经销商"));
    ASSERT_TRUE(book.SetOwnShop({"777", "", "经销商"}, false));
    EXPECT_TRUE(book.IsAuthorised({"777", "", ""}));
    ASSERT_TRUE(book.AddShop("777", "经销商", ShopKind::Own));
    EXPECT_TRUE(book.IsOwnShop({"777", "", ""}));
    EXPECT_FALSE(book.IsAuthorised({"777", "", ""}));
    EXPECT_EQ(book.Shops().size(), 2u);

    ASSERT_TRUE(book.SetOwnShop(mine, false));
    EXPECT_FALSE(book.IsOwnShop(mine));
    EXPECT_STREQ(CaseStatusText(book.Queries().Case("1")->status), "待投诉");
}

TEST(OwnShops, ABookOfThePreviousVersionKeepsItsShopsAuthorised)
{
    QTemporaryDir dir;
    {
        CaseBook book;
        ASSERT_TRUE(book.Open(dir.path()));
        ASSERT_TRUE(WaitUntil([&] { return !book.Busy(); }));
        ASSERT_TRUE(book.AddAuthorisedShop("123", "经销商"));
    }
    {
        // The book as the first version made it: no shop kinds, no watches, no marks.
        BookConnection old(dir.filePath(QStringLiteral("cases.sqlite")));
        QSqlQuery query(old.Database());
        ASSERT_TRUE(query.exec(QStringLiteral("ALTER TABLE shops DROP COLUMN kind")));
        ASSERT_TRUE(query.exec(QStringLiteral("DROP TABLE watches")));
        ASSERT_TRUE(query.exec(QStringLiteral("DROP INDEX cases_by_mark")));
        ASSERT_TRUE(query.exec(QStringLiteral("ALTER TABLE cases DROP COLUMN mark")));
        ASSERT_TRUE(query.exec(QStringLiteral("PRAGMA user_version = 1")));
    }
    CaseBook book;
    ASSERT_TRUE(book.Open(dir.path()));
    ASSERT_TRUE(WaitUntil([&] { return !book.Busy(); }));
    EXPECT_TRUE(book.IsAuthorised({"123", "", ""}));
    EXPECT_FALSE(book.IsOwnShop({"123", "", ""}));
    ASSERT_TRUE(book.SetOwnShop({"456", "", "我的店"}, true));
    EXPECT_TRUE(book.IsOwnShop({"456", "", ""}));
}

// The shops file beside the book: kept with every change, taken back by a book made
// anew, and the seller's edits count.
TEST(ShopsFile, FollowsTheListAndARebuiltOrEditedBookTakesItsShopsFromIt)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("shops.txt"));
    const QString bookPath = dir.filePath(QStringLiteral("cases.sqlite"));
    const QByteArray header =
        "# Morvane Pictrel \xE7\x9A\x84\xE5\xBA\x97\xE9\x93\xBA\xE5\x90\x8D\xE5\x8D\x95\xEF\xBC\x9A" // "的店铺名单："
        "\xE6\xAF\x8F\xE8\xA1\x8C\xE4\xB8\x80\xE4\xB8\xAA\xE5\xBA\x97\xE9\x93\xBA\xEF\xBC\x8C"         // "每行一个店铺，"
        "\xE5\x85\x88\xE5\x86\x99\xE5\xBA\x97\xE9\x93\xBA\xE9\x93\xBE\xE6\x8E\xA5\xE6\x88\x96\xE7\xBC\x96\xE5\x8F\xB7\xEF\xBC\x8C" // "先写店铺链接或编号，"
        "\xE5\x86\x8D\xE5\x86\x99\xE5\xBA\x97\xE9\x93\xBA\xE5\x90\x8D\xE7\xA7\xB0"                     // "再写店铺名称"
        "\xEF\xBC\x88\xE4\xB8\xAD\xE9\x97\xB4\xE7\xA9\xBA\xE4\xB8\x80\xE6\xA0\xBC\xEF\xBC\x89\xE3\x80\x82\n"; // "（中间空一格）。"
    {
        CaseBook book;
        ASSERT_TRUE(book.Open(dir.path()));
        ASSERT_TRUE(WaitUntil([&] { return !book.Busy(); }));
        ASSERT_TRUE(book.AddAuthorisedShop(" /shop.htm?user_id=123 ", "经销商 二号"));
        ASSERT_TRUE(book.SetOwnShop({"555", "//shop555.example.com", "我的店"}, true));
        ASSERT_TRUE(book.AddAuthorisedShop("https://brand.example.com/shop", ""));
        const QByteArray text = ReadFileBytes(path);
        ASSERT_TRUE(text.startsWith(header)) << text.toStdString();
        EXPECT_EQ(text.mid(text.indexOf("\n[")),
                  "\n[\xE6\x8E\x88\xE6\x9D\x83\xE5\xBA\x97\xE9\x93\xBA]\n" // [授权店铺]
                  "/shop.htm?user_id=123 \xE7\xBB\x8F\xE9\x94\x80\xE5\x95\x86 \xE4\xBA\x8C\xE5\x8F\xB7\n" // 经销商 二号
                  "https://brand.example.com/shop\n"
                  "[\xE6\x88\x91\xE7\x9A\x84\xE5\xBA\x97\xE9\x93\xBA]\n" // [我的店铺]
                  "555 \xE6\x88\x91\xE7\x9A\x84\xE5\xBA\x97\n");         // 我的店
        ASSERT_TRUE(book.RemoveAuthorisedShop("link:brand.example.com/shop"));
        EXPECT_FALSE(ReadFileBytes(path).contains("brand.example.com"));
    }

    // The book is damaged beyond reading: it is set aside, and the new one takes the shops back.
    WriteFileBytes(bookPath, QByteArray("not a database at all ") + QByteArray(5000, 'x'));
    {
        CaseBook book;
        ASSERT_TRUE(book.Open(dir.path()));
        ASSERT_TRUE(WaitUntil([&] { return !book.Busy(); }));
        EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("cases.sqlite.bad-*")}, QDir::Files).size(), 1);
        EXPECT_TRUE(book.IsAuthorised({"123", "", ""}));
        EXPECT_TRUE(book.IsOwnShop({"555", "", ""}));
        ASSERT_EQ(book.Shops().size(), 2u);
        EXPECT_EQ(book.AuthorisedShops()[0].name, "经销商 二号");
    }

    // Edited by the seller (another editor's BOM, CRLF, a tab, an ideographic space): a
    // line that is no shop is said and removes nothing.
    WriteFileBytes(path, "\xEF\xBB\xBF# mine\r\n[\xE6\x88\x91\xE7\x9A\x84\xE5\xBA\x97\xE9\x93\xBA]\r\n"
                         "555\t\xE6\x88\x91\xE7\x9A\x84\xE5\xBA\x97\r\n"
                         "777\xE3\x80\x80\xE5\x88\x86\xE5\xBA\x97\r\n"
                         "\xE5\x88\x86\xE5\xBA\x97 888\r\n");
    {
        std::vector<std::string> log;
        CaseBook book([&](const std::string& line) { log.push_back(line); });
        ASSERT_TRUE(book.Open(dir.path()));
        ASSERT_TRUE(WaitUntil([&] { return !book.Busy(); }));
        EXPECT_TRUE(book.IsOwnShop({"777", "", ""}));
        EXPECT_EQ(book.OwnShops().size(), 2u);
        EXPECT_TRUE(book.IsAuthorised({"123", "", ""})) << "a file with a bad line removes nothing";
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0], "  店铺名单 " + path.toStdString() + " 第 5 行不是店铺链接或编号，没有读入");
    }
    WriteFileBytes(path, "[\xE6\x88\x91\xE7\x9A\x84\xE5\xBA\x97\xE9\x93\xBA]\n555 \xE6\x88\x91\xE7\x9A\x84\xE5\xBA\x97\n");
    {
        CaseBook book;
        ASSERT_TRUE(book.Open(dir.path()));
        ASSERT_TRUE(WaitUntil([&] { return !book.Busy(); }));
        ASSERT_EQ(book.Shops().size(), 1u);
        EXPECT_EQ(book.Shops()[0].key, "id:555");
        EXPECT_EQ(book.Shops()[0].kind, ShopKind::Own);
    }
}

TEST(ShopsFile, AWriteThatFailsKeepsTheOldFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("shops.txt"));
    ASSERT_TRUE(WriteShopsFile(path, {{"123", "经销商", ShopKind::Authorised}}, nullptr));
    const QByteArray before = ReadFileBytes(path);
    // A disk that is full after a few bytes: a file-size limit, its signal ignored.
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limit), 0);
    rlimit small = limit;
    small.rlim_cur = 64;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    QString problem;
    const bool written = WriteShopsFile(path, {{"123", "经销商", ShopKind::Authorised}, {"456", "别家", ShopKind::Own}}, &problem);
    setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, previous);
    EXPECT_FALSE(written);
    EXPECT_TRUE(problem.startsWith(path)) << problem.toStdString();
    EXPECT_EQ(ReadFileBytes(path), before);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("shops.txt")});
}

} // namespace
