// The finder and the re-check on item pages built as marketplaces build them: a promoted
// shop above the item, a column of other shops' items (the seller's own listing among
// them) before its pictures, its seller below it and in its configuration. Only the
// item's own pictures judge it and only its seller is its shop.
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>
#include <set>

#include "base/ItemNumbers.h"
#include "browser/BrowserView.h"
#include "cases/ShopKey.h"
#include "find/BrowseLanes.h"
#include "find/FinderSearch.h"
#include "find/RecheckSearch.h"
#include "support/BrowserTesting.h"
#include "support/FinderTesting.h"
#include "support/Marketplace.h"
#include "support/PlantedCopies.h"
#include "support/TestSupport.h"

static auto* const environment = ::testing::AddGlobalTestEnvironment(new BrowserTestEnvironment);

namespace {

// Two plain browser views, as the finder window gives a search or a re-check.
class TwoLanes {
public:
    TwoLanes()
    {
        view.Create(TestHost(), 0, 0, 1000, 700, ViewStyle::None, 0);
        itemView.Create(TestHost(), 0, 0, 1000, 700, ViewStyle::None, 0);
        lanes.Add(view);
        lanes.Add(itemView);
    }
    ~TwoLanes()
    {
        view.CloseView();
        itemView.CloseView();
    }
    BrowserView view;
    BrowserView itemView;
    BrowseLanes lanes;
};

class SearchHost : public FinderHost, public TwoLanes {
public:
    BrowseLanes& Lanes() override { return lanes; }
    void ItemFound(const FoundItem& item) override { items[item.itemNumber] = item; }
    void Progress(const FinderProgress&) override {}
    void Status(const std::string&) override {}
    void SearchEnded(const FinderSummary&) override { ++ended; }

    std::map<std::string, FoundItem> items;
    int ended = 0;
};

class CheckHost : public RecheckHost, public TwoLanes {
public:
    BrowseLanes& Lanes() override { return lanes; }
    void ItemRechecked(const RecheckItem& item) override { items[item.complaint.itemNumber] = item; }
    void Progress(const RecheckProgress&) override {}
    void Status(const std::string&) override {}
    void RecheckEnded(const RecheckSummary& how) override
    {
        summary = how;
        ++ended;
    }

    std::map<std::string, RecheckItem> items;
    RecheckSummary summary;
    int ended = 0;
};

const char* const SellerListing = "8700001";

class ItemPagesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(market.Started());
        original = planted::Scene(8700, QSize(800, 800));
        originalPath = dir.filePath(QStringLiteral("原图.jpg"));
        WriteFileBytes(originalPath, Jpeg(original));
    }
    static QByteArray Jpeg(const QImage& picture) { return planted::Encoded(picture, "JPEG", 88); }
    // A picture of its own with a part of the original pasted in.
    QImage Part(quint32 seed, const QRectF& part) const
    {
        return planted::Pasted(planted::Scene(seed, QSize(1000, 800)), original, part, QPointF(0.3, 0.2));
    }

    // Plants an item whose listing shows `listed` and whose own page shows `own`.
    void Plant(const char* number, const QImage& listed, const QImage& own, const char* shop, const char* sellerId)
    {
        const QString path = QStringLiteral("/p/l-%1.jpg").arg(QLatin1String(number));
        const QString page = QStringLiteral("/p/o-%1.jpg").arg(QLatin1String(number));
        ASSERT_TRUE(market.ServeFile(path, Jpeg(listed), QStringLiteral("image/jpeg")));
        ASSERT_TRUE(market.ServeFile(page, Jpeg(own), QStringLiteral("image/jpeg")));
        catalog.append(QJsonObject{{"id", number}, {"title", QStringLiteral("同款 %1").arg(QLatin1String(number))},
                                   {"shop", QString::fromUtf8(shop)}, {"shop_id", sellerId}, {"picture", path},
                                   {"gallery", QJsonArray{page}}});
    }
    bool Shape(int markup, const QJsonArray& recommended)
    {
        return market.SetScenario(QStringLiteral("item-page-shape"),
                                  QJsonObject{{"recommended", recommended}, {"markup", markup}});
    }

    QTemporaryDir dir;
    Marketplace market;
    QImage original;
    QString originalPath;
    QJsonArray catalog;
};

// Items whose listing picture shows a fifth of the original and whose own pictures show
// none of it: their pages recommend the seller's own listing and promote another shop.
// They stay 疑似 or 无关 and are never ticked; the copies are 盗图, each under its seller.
TEST_F(ItemPagesTest, InnocentItemsAreNeverCopiesAndEveryShopIsTheSeller)
{
    Plant(SellerListing, original, original, "原创旗舰店", "510001");
    const struct {
        const char* number;
        QImage listed;
        QImage own;
        const char* sellerId;
        bool copy;
    } items[] = {
        {"8700011", Part(11, QRectF(0.0, 0.0, 0.45, 0.45)), planted::Scene(11, QSize(700, 700)), "520011", false},
        {"8700012", Part(12, QRectF(0.55, 0.0, 0.45, 0.45)), planted::Scene(12, QSize(700, 700)), "520012", false},
        {"8700013", Part(13, QRectF(0.0, 0.55, 0.45, 0.45)), planted::Scene(13, QSize(700, 700)), "520013", false},
        {"8700014", Part(14, QRectF(0.5, 0.5, 0.45, 0.45)), planted::Scene(14, QSize(700, 700)), "520014", false},
        {"8700021", planted::Resized(original, 0.3), planted::Resized(original, 0.7), "520021", true},
        {"8700022", planted::Resized(original, 0.35), planted::Framed(original, 0.1, Qt::white), "520022", true},
    };
    QJsonArray listed;
    for (const auto& item : items) {
        Plant(item.number, item.listed, item.own, "别家小店", item.sellerId);
        listed.append(item.number);
    }
    ASSERT_TRUE(market.SetCatalog(QJsonObject{{"items", catalog}, {"keywords", QJsonObject{{"同款", listed}}}}));
    ASSERT_TRUE(Shape(1, QJsonArray{SellerListing, "8700021"}));

    SearchHost host;
    FinderLimits limits;
    limits.listing.endQuietMs = 3000;
    FinderSearch search(host, limits);
    FinderSettings settings;
    settings.keywordUrl = market.Url("/search?q={q}");
    settings.imageUrl = market.Url(Marketplace::PictureSearchPath);
    FinderSources sources;
    sources.keywords = "同款";
    search.Start({originalPath}, sources, settings, {});
    ASSERT_TRUE(WaitUntil([&] { return host.ended > 0; }, 300000));

    ASSERT_EQ(host.items.size(), std::size(items));
    // The innocent items' pages were opened (their listings are 疑似): each showed the
    // seller's own listing among its recommendations.
    std::set<std::string> opened;
    for (const QJsonValue& request : market.State()["requests"].toArray())
        if (request.toArray()[1].toString().startsWith(QStringLiteral("/item.htm")))
            opened.insert(ItemNumberOfLink(market.Url(request.toArray()[1].toString().toStdString())));
    for (const auto& item : items) {
        const FoundItem& found = host.items[item.number];
        const std::string seen = std::string(item.number) + " " + VerdictText(found.match.verdict) + " " +
                                 std::to_string(found.match.similarity) + " " + found.pictureUrl;
        if (item.copy) {
            EXPECT_EQ(found.match.verdict, Verdict::Copy) << seen;
        } else {
            EXPECT_EQ(found.match.verdict, Verdict::Suspect) << seen;
            EXPECT_TRUE(opened.count(item.number)) << seen;
            EXPECT_FALSE(found.ticked) << seen;
            EXPECT_EQ(found.pictureUrl.find(SellerListing), std::string::npos) << seen;
        }
        // Whatever the listing or the page shows of other shops, the shop is the item's seller.
        // (A listing's card may name the shop by its own number, the page by its seller's.)
        const ShopKeys keys = ShopKeysOf(ShopRef{found.shop.id, found.shop.link, found.shop.name});
        const std::set<std::string> seller = {"id:" + std::string(item.sellerId), "shop:9" + std::string(item.sellerId)};
        EXPECT_TRUE(!found.shop.Known() || seller.count(keys.first)) << seen << " " << keys.first;
        EXPECT_TRUE(keys.second.empty() || seller.count(keys.second)) << seen << " " << keys.second;
        EXPECT_EQ(found.shop.name.find("推广"), std::string::npos) << seen;
    }
}

// The re-check reads only the item's own pictures: an item gone to a page that recommends
// the original is 已下架, one whose own pictures were replaced is 已删图 though its page
// recommends the original, one whose own pictures the host refuses cannot be judged.
TEST_F(ItemPagesTest, RecheckOutcomesComeFromTheItemsOwnPictures)
{
    Plant(SellerListing, original, original, "原创旗舰店", "510001");
    Plant("8700031", planted::Resized(original, 0.5), planted::Resized(original, 0.7), "甲店", "530031"); // gone
    Plant("8700032", planted::Resized(original, 0.5), planted::Resized(original, 0.8), "乙店", "530032"); // replaced
    Plant("8700033", planted::Resized(original, 0.5), planted::Resized(original, 0.6), "丙店", "530033"); // refused
    Plant("8700034", planted::Resized(original, 0.5), planted::Framed(original, 0.1, Qt::white), "丁店", "530034");
    ASSERT_TRUE(market.SetCatalog(QJsonObject{{"items", catalog}}));
    ASSERT_TRUE(market.SetScenario(QStringLiteral("after-complaint"),
                                   QJsonObject{{"8700031", "gone-redirect"}, {"8700032", "replace"}}));
    ASSERT_TRUE(market.MarkAccepted({"8700031", "8700032", "8700033", "8700034"}));
    ASSERT_TRUE(market.SetScenario(QStringLiteral("picture-refused"), QJsonArray{"/p/o-8700033.jpg"}));

    const struct {
        const char* number;
        const char* outcome;
        const char* reason;
    } expected[] = {
        {"8700031", "已下架", "页面上没有宝贝图片"},
        {"8700032", "已删图", "页面上2张图片都不是原图的盗用"},
        {"8700033", "无法打开", "图片读不出来（403）"},
        {"8700034", "仍在盗用", nullptr},
    };
    for (int markup : {0, 2}) {
        ASSERT_TRUE(Shape(markup, QJsonArray{SellerListing, "8700034"}));
        CheckHost host;
        RecheckSearch recheck(host);
        std::vector<FiledComplaint> filed;
        for (const auto& e : expected)
            filed.push_back({market.Url(std::string("/item.htm?id=") + e.number), e.number, QDateTime::currentDateTime()});
        recheck.Start({originalPath}, filed);
        ASSERT_TRUE(WaitUntil([&] { return host.ended > 0; }, 300000));
        EXPECT_FALSE(host.summary.logInNeeded);
        for (const auto& e : expected) {
            const RecheckItem& item = host.items[e.number];
            EXPECT_STREQ(RecheckOutcomeText(item.outcome), e.outcome) << e.number << " markup " << markup << " " << item.reason;
            if (e.reason) {
                EXPECT_EQ(item.reason, e.reason) << e.number << " markup " << markup;
            }
            if (std::string(e.number) != "8700031") {
                EXPECT_EQ(ShopKeysOf(ShopRef{item.shop.id, item.shop.link, item.shop.name}).first,
                          "id:" + std::string("5300") + (e.number + 5))
                    << e.number << " markup " << markup;
            }
        }
        EXPECT_EQ(host.items["8700034"].pictureUrl, market.PictureUrl("/p/o-8700034.jpg"));
    }
}

// Lapsed to a log-in page that carries a large banner: the re-check stops there, the
// banner judged as nothing, and every link not yet looked at is 未复查.
TEST_F(ItemPagesTest, ALogInPageWithABannerStopsTheRecheck)
{
    // The banner is the original itself: judged, it would be a copy still there.
    ASSERT_TRUE(market.ServeFile(QStringLiteral("/p/banner-800x420.png"),
                                 Jpeg(original.scaled(800, 420)), QStringLiteral("image/jpeg")));
    Plant("8700041", planted::Resized(original, 0.5), planted::Resized(original, 0.7), "甲店", "540041");
    Plant("8700042", planted::Resized(original, 0.5), planted::Resized(original, 0.7), "乙店", "540042");
    ASSERT_TRUE(market.SetCatalog(QJsonObject{{"items", catalog}}));
    ASSERT_TRUE(market.SetScenario(QStringLiteral("item-page-shape"), QJsonObject{{"login-banner", true}}));
    ASSERT_TRUE(market.SetScenario(QStringLiteral("item-page-login"), QJsonObject{{"items", QJsonArray{"8700041", "8700042"}}}));

    CheckHost host;
    RecheckSearch recheck(host);
    recheck.Start({originalPath}, {{market.Url("/item.htm?id=8700041"), "8700041", QDateTime::currentDateTime()},
                                   {market.Url("/item.htm?id=8700042"), "8700042", QDateTime::currentDateTime()}});
    ASSERT_TRUE(WaitUntil([&] { return host.ended > 0; }, 300000));
    EXPECT_TRUE(host.summary.logInNeeded);
    ASSERT_EQ(host.items.size(), 2u);
    for (const auto& [number, item] : host.items) {
        EXPECT_STREQ(RecheckOutcomeText(item.outcome), "未复查") << number << " " << item.reason;
        EXPECT_EQ(item.reason, "需要登录") << number;
    }
}

} // namespace
