// The finder's search in the real browser against the sandbox's shop: a catalog planted
// with copies of the seller's originals made the ways other shops copy, unrelated
// pictures, the seller's own item, items already complained about or already in the
// link box, and pictures that are no pictures at all.
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>
#include <map>

#include "base/ItemNumbers.h"
#include "browser/BrowserPage.h"
#include "browser/BrowserView.h"
#include "find/FinderSearch.h"
#include "find/FindsFile.h"
#include "find/BrowseLanes.h"
#include "find/PageClick.h"
#include "find/ShopRules.h"
#include "support/FinderTesting.h"
#include "run/RunReport.h"
#include "support/BrowserTesting.h"
#include "support/ImageFixtures.h"
#include "support/Marketplace.h"
#include "support/PlantedCopies.h"
#include "support/TestSupport.h"

static auto* const environment = ::testing::AddGlobalTestEnvironment(new BrowserTestEnvironment);

namespace {

// The finder window's part, over two plain browser views.
class TestFinderHost : public FinderHost {
public:
    TestFinderHost()
    {
        view.Create(TestHost(), 0, 0, 1000, 700, ViewStyle::None, 0);
        itemView.Create(TestHost(), 0, 0, 1000, 700, ViewStyle::None, 0);
        lanes.Add(view);
        lanes.Add(itemView);
    }
    ~TestFinderHost() override
    {
        view.CloseView();
        itemView.CloseView();
    }

    BrowseLanes& Lanes() override { return lanes; }
    void ItemFound(const FoundItem& item) override
    {
        EXPECT_EQ(ended, 0) << "an item after the end: " << item.itemNumber;
        items[item.itemNumber] = item;
    }
    void Progress(const FinderProgress& now) override { progress = now; }
    void Status(const std::string& line) override { statuses.push_back(line); }
    void SearchEnded(const FinderSummary& how) override
    {
        summary = how;
        ++ended;
    }

    // Starts the search and waits (a test's own wait) until it has ended.
    bool Run(FinderSearch& search, const std::vector<QString>& originals, const FinderSources& sources,
             const FinderSettings& settings, const FinderExclusions& exclusions)
    {
        ended = 0;
        search.Start(originals, sources, settings, exclusions);
        return WaitUntil([this] { return ended > 0; }, 300000);
    }

    BrowserView view;
    BrowserView itemView;
    BrowseLanes lanes;
    std::map<std::string, FoundItem> items;
    FinderProgress progress;
    std::vector<std::string> statuses;
    FinderSummary summary;
    int ended = 0;
};

const QString Seller = QStringLiteral("莫尔凡旗舰店");

QImage Original(int k)
{
    return planted::Marked(planted::Scene(3000 + static_cast<quint32>(k), QSize(800, 800)), Seller);
}

struct Planted {
    const char* number;
    QByteArray listing;  // the listing's picture
    QByteArray gallery;  // one more picture on the item page; none when empty
    const char* kind;
};

class FinderSearchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(market.Started());
        for (int k = 0; k < 2; ++k) {
            originals.push_back(dir.filePath(QStringLiteral("原图 %1.jpg").arg(k)));
            WriteFileBytes(originals.back(), planted::Encoded(Original(k), "JPEG", 92));
        }
        const auto jpeg = [](const QImage& picture) { return planted::Encoded(picture, "JPEG", 85); };
        const QByteArray whole = jpeg(Original(0));
        planted = {
            {"9100001", jpeg(planted::Resized(Original(0), 0.5)), {}, "resized"},
            {"9100002", jpeg(planted::Cropped(Original(1), QRectF(0.1, 0.05, 0.6, 0.6))), {}, "cropped"},
            // The item page shows the picture whole: the item's best picture is that one.
            {"9100003", jpeg(planted::Cropped(Original(1), QRectF(0.25, 0.25, 0.55, 0.55))),
             jpeg(planted::Resized(Original(1), 0.7)), "part of it listed, whole on its page"},
            {"9100004", jpeg(planted::Scene(51, QSize(640, 640))), {}, "unrelated"},
            {"9100005", jpeg(planted::Scene(52, QSize(500, 700))), jpeg(Original(0)), "unrelated, copy on its page"},
            {"9100006", jpeg(planted::Mirrored(Original(0))), {}, "own item"},
            {"9100007", jpeg(planted::Stamped(Original(1), QStringLiteral("好物优选店"))), {}, "complained"},
            {"9100008", QByteArray("<html><body>not a picture</body></html>"), {}, "not a picture"},
            {"9100009", fixtures::HugeHeaderPng(), {}, "bomb"},
            {"9100010", whole.left(whole.size() / 2), {}, "truncated"},
            {"9100011", jpeg(planted::Framed(Original(0), 0.1, Qt::white)), {}, "in the link box"},
            {"9100012", {}, {}, "picture missing"},
        };
        QJsonArray items, numbers;
        for (const Planted& p : planted) {
            const QString path = QStringLiteral("/p/item-%1.jpg").arg(p.number);
            if (!p.listing.isEmpty()) {
                ASSERT_TRUE(market.ServeFile(path, p.listing, QStringLiteral("image/jpeg")));
            }
            QJsonArray gallery{path};
            if (!p.gallery.isEmpty()) {
                const QString more = QStringLiteral("/p/item-%1-2.jpg").arg(p.number);
                ASSERT_TRUE(market.ServeFile(more, p.gallery, QStringLiteral("image/jpeg")));
                gallery.append(more);
            }
            items.append(QJsonObject{{"id", p.number}, {"title", QStringLiteral("同款 %1").arg(p.kind)},
                                     {"picture", path}, {"gallery", gallery}});
            numbers.append(p.number);
        }
        // Two listing pages; the picture search finds two copies and an unrelated item.
        ASSERT_TRUE(market.SetCatalog(QJsonObject{
            {"items", items}, {"pages", QJsonObject{{"per_page", 7}}}, {"keywords", QJsonObject{{"同款", numbers}}},
            {"picture_results", QJsonArray{"9100001", "9100004", "9100002"}}}));
        settings.keywordUrl = market.Url("/search?q={q}");
        settings.imageUrl = market.Url(Marketplace::PictureSearchPath);
        // Room for a busy machine's late timers: the late items come 0.9 s after the end nears.
        limits.listing.endQuietMs = 3000;
    }

    FoundItem Item(const std::string& number) const
    {
        const auto found = host.items.find(number);
        return found == host.items.end() ? FoundItem{} : found->second;
    }
    static std::string Seen(const FoundItem& item)
    {
        return item.itemNumber + " " + VerdictText(item.match.verdict) + " " + std::to_string(item.match.similarity) +
               " " + item.match.note.toStdString() + " " + item.pictureUrl;
    }

    QTemporaryDir dir;
    Marketplace market;
    TestFinderHost host;
    std::vector<QString> originals;
    std::vector<Planted> planted;
    FinderSettings settings;
    FinderLimits limits;
};

TEST_F(FinderSearchTest, KeywordsFindTheCopiesAndMarkWhatIsNotToBeComplainedAbout)
{
    // Logged in, so pictures fetched beside the browser must carry the log-in too.
    ASSERT_EQ(LoadPageAndWait(host.view, market.Url(Marketplace::HistoryPath)), "");
    ASSERT_TRUE(LogIn(host.view, market));
    FinderSearch search(host, limits);
    FinderSources sources;
    sources.keywords = "同款";
    FinderExclusions exclusions;
    exclusions.ownItem = market.Url("/item.htm?id=9100006");
    exclusions.complained = {"9100007"};
    exclusions.inBox = {"００９１０００１１"}; // as the link box compares: full width, leading zeros
    ASSERT_TRUE(host.Run(search, originals, sources, settings, exclusions));
    EXPECT_FALSE(search.Running());
    EXPECT_EQ(host.ended, 1);

    const struct {
        const char* number;
        Verdict verdict;
        int original;
        ItemMark mark;
        const char* picture; // the best picture's path: the listing's, or "-2" the item page's other one
    } expected[] = {
        {"9100001", Verdict::Copy, 0, ItemMark::None, ""},
        {"9100002", Verdict::Copy, 1, ItemMark::None, ""},
        {"9100003", Verdict::Copy, 1, ItemMark::None, "-2"},
        {"9100004", Verdict::Unrelated, -1, ItemMark::None, ""},
        {"9100005", Verdict::Unrelated, -1, ItemMark::None, ""}, // its page is never opened
        {"9100006", Verdict::Copy, 0, ItemMark::OwnItem, ""},
        {"9100007", Verdict::Copy, 1, ItemMark::Complained, ""},
        {"9100008", Verdict::Unreadable, -1, ItemMark::None, ""},
        {"9100009", Verdict::Unreadable, -1, ItemMark::None, ""},
        {"9100010", Verdict::Unreadable, -1, ItemMark::None, ""},
        {"9100011", Verdict::Copy, 0, ItemMark::InBox, ""},
        {"9100012", Verdict::Unreadable, -1, ItemMark::None, ""},
    };
    ASSERT_EQ(host.items.size(), std::size(expected));
    for (const auto& e : expected) {
        const FoundItem item = Item(e.number);
        EXPECT_EQ(item.match.verdict, e.verdict) << Seen(item);
        EXPECT_EQ(item.mark, e.mark) << Seen(item);
        EXPECT_EQ(item.ticked, e.verdict == Verdict::Copy && e.mark == ItemMark::None) << Seen(item);
        EXPECT_EQ(item.pictureUrl.find("/p/item-" + std::string(e.number) + e.picture + ".jpg") != std::string::npos,
                  true) << Seen(item);
        EXPECT_EQ(ItemNumberOfLink(item.link), e.number);
        EXPECT_NE(item.title.find("同款"), std::string::npos) << Seen(item);
        EXPECT_EQ(item.listingPage.rfind(market.Url("/search?q="), 0), 0u) << Seen(item);
        if (e.original >= 0) {
            EXPECT_EQ(item.match.originalName, originals[e.original]) << Seen(item);
        }
        if (e.verdict == Verdict::Unreadable) {
            EXPECT_FALSE(item.match.note.isEmpty()) << Seen(item);
            EXPECT_TRUE(item.picture.isNull()) << Seen(item);
        } else {
            EXPECT_FALSE(item.picture.isNull()) << Seen(item);
            EXPECT_LE(std::max(item.picture.width(), item.picture.height()), 160) << Seen(item);
        }
    }
    EXPECT_EQ(Item("9100012").match.note, QStringLiteral("HTTP 404"));

    // Best similarity first, every item once.
    const std::vector<FoundItem> items = search.Items();
    ASSERT_EQ(items.size(), std::size(expected));
    for (std::size_t k = 1; k < items.size(); ++k)
        EXPECT_GE(items[k - 1].match.similarity, items[k].match.similarity);
    std::string statuses;
    for (const std::string& line : host.statuses)
        statuses += line + "\n";
    // Two listing pages, the own item's page (for its shop) and the item pages of the
    // copies shown there only in part.
    EXPECT_EQ(host.progress.pagesRead, 2 + 1 + 2) << statuses;
    EXPECT_EQ(host.progress.picturesWaiting, 0);
    // The originals' preparation was counted to its end.
    EXPECT_EQ(host.progress.originalsTotal, int(originals.size()));
    EXPECT_EQ(host.progress.originalsPrepared, int(originals.size()));
    EXPECT_EQ(host.progress.itemsFound, 12);
    EXPECT_FALSE(host.summary.stopped);
    EXPECT_EQ(host.summary.items, 12);
    // The seller's own item, the one complained about and the one in the box are not
    // counted as copies to complain about.
    EXPECT_EQ(host.summary.verdicts.copies, 3);
    EXPECT_EQ(host.summary.verdicts.marked, 3);
    EXPECT_EQ(host.summary.verdicts.suspects, 0);

    // Only the item pages that could change a verdict or its evidence were opened: not the
    // whole copy listed large, not the marked ones, not those unrelated; and the own item's
    // page, once, for its shop (it tells none here, so no other page waits for a shop).
    const QJsonObject state = market.State();
    std::set<std::string> opened;
    for (const QJsonValue& request : state["requests"].toArray())
        if (request.toArray()[1].toString().startsWith(QStringLiteral("/item.htm")))
            opened.insert(ItemNumberOfLink(market.Url(request.toArray()[1].toString().toStdString())));
    EXPECT_EQ(opened, (std::set<std::string>{"9100002", "9100003", "9100006"})) << statuses;
    // Every picture this program fetched (not the browser) named the page it was on, and
    // those on the marketplace's own host carried the log-in.
    int fetched = 0, withLogIn = 0;
    for (const QJsonValue& value : state["picture_requests"].toArray()) {
        const QJsonObject request = value.toObject();
        if (request["agent"].toString().contains(QStringLiteral("QtWebEngine")))
            continue;
        ++fetched;
        const QString referer = request["referer"].toString();
        EXPECT_TRUE(referer.startsWith(QString::fromStdString(market.Url("/search?q="))) ||
                    referer.startsWith(QString::fromStdString(market.Url("/item.htm?"))))
            << request["path"].toString().toStdString() << " " << referer.toStdString();
        if (request["host"].toString().startsWith(QStringLiteral("127.0.0.1:"))) {
            EXPECT_TRUE(request["cookie"].toBool()) << request["path"].toString().toStdString();
            withLogIn += request["cookie"].toBool();
        }
    }
    EXPECT_EQ(fetched, 12 + 1); // each listing picture, and the one more picture of 9100003's page
    EXPECT_GT(withLogIn, 0);
}

// Every shape of upload page a marketplace builds: a visible file field, a hidden one
// behind a styled button or link, a drop area with its own button. Each original is
// uploaded through what a person would click, and the chooser gets it unattended.
TEST_F(FinderSearchTest, PictureSearchUploadsEachOriginalOnEveryPageShape)
{
    int searched = 0;
    for (const char* shape : {"visible", "button", "link", "drop"}) {
        ASSERT_TRUE(market.SetScenario(QStringLiteral("picture-upload-shape"), QString::fromLatin1(shape)));
        host.items.clear();
        FinderSearch search(host, limits);
        FinderSources sources;
        sources.imageSearch = true;
        ASSERT_TRUE(host.Run(search, originals, sources, settings, {})) << shape;
        EXPECT_TRUE(host.summary.uploadFailures.empty()) << shape << " " << host.summary.uploadFailures[0].second;

        const QJsonArray searches = market.State()["picture_searches"].toArray();
        ASSERT_EQ(searches.size(), searched + 2) << shape;
        for (int k = 0; k < 2; ++k)
            EXPECT_EQ(searches[searched + k].toObject()["sha256"].toString(),
                      QCryptographicHash::hash(ReadFileBytes(originals[k]), QCryptographicHash::Sha256).toHex())
                << shape;
        searched += 2;
        // Both searches list the same three items: each is looked at once.
        ASSERT_EQ(host.items.size(), 3u) << shape;
        EXPECT_EQ(Item("9100001").match.verdict, Verdict::Copy) << Seen(Item("9100001"));
        EXPECT_EQ(Item("9100002").match.verdict, Verdict::Copy) << Seen(Item("9100002"));
        EXPECT_EQ(Item("9100004").match.verdict, Verdict::Unrelated) << Seen(Item("9100004"));
        EXPECT_TRUE(Item("9100001").ticked);
        EXPECT_EQ(Item("9100001").listingPage.rfind(market.Url("/search/image/results?s="), 0), 0u);
    }
}

// An upload page with nothing to choose a picture with, or a button that opens no
// chooser: each original's failure is told with its reason, never a search of nothing.
TEST_F(FinderSearchTest, AnOriginalThatCannotBeUploadedIsToldWithItsReason)
{
    const struct {
        const char* page;
        const char* reason;
    } cases[] = {
        {"<html><body><h1>以图搜图</h1><p>暂停服务</p></body></html>", "页面上没有找到上传图片的按钮"},
        {"<html><body><button type=button>上传图片</button></body></html>", "点了上传按钮没有打开选择图片的窗口"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(market.ServeFile(QStringLiteral("/p/upload.htm"), QByteArray(c.page), QStringLiteral("text/html; charset=utf-8")));
        settings.imageUrl = market.Url("/p/upload.htm");
        FinderSearch search(host, limits);
        FinderSources sources;
        sources.imageSearch = true;
        ASSERT_TRUE(host.Run(search, originals, sources, settings, {}));
        ASSERT_EQ(host.summary.uploadFailures.size(), 2u) << c.reason;
        for (int k = 0; k < 2; ++k) {
            EXPECT_EQ(host.summary.uploadFailures[k].first, originals[k]);
            EXPECT_EQ(host.summary.uploadFailures[k].second, c.reason);
        }
        EXPECT_EQ(host.summary.items, 0);
    }
    EXPECT_TRUE(market.State()["picture_searches"].toArray().isEmpty());
}

// The listing the seller has open is read where it stands, its next pages followed up
// to the number asked for.
TEST_F(FinderSearchTest, CurrentPageIsReadAsShown)
{
    ASSERT_EQ(LoadPageAndWait(host.view, market.Url("/search?q=%E5%90%8C%E6%AC%BE")), "");
    FinderSearch search(host, limits);
    FinderSources sources;
    sources.currentPage = true;
    sources.pages = 1;
    ASSERT_TRUE(host.Run(search, originals, sources, settings, {}));
    EXPECT_EQ(host.progress.itemsFound, 7); // the first page alone
    EXPECT_EQ(market.State()["searches"].toArray().size(), 1); // not searched again
    EXPECT_EQ(Item("9100002").match.verdict, Verdict::Copy) << Seen(Item("9100002"));
    EXPECT_EQ(Item("9100004").match.verdict, Verdict::Unrelated) << Seen(Item("9100004"));
    EXPECT_TRUE(Item("9100008").itemNumber.empty());
}

// Pictures the marketplace never sends: Stop ends the search at once, gives up every
// fetch under way (the marketplace sees each connection closed) and nothing of it arrives
// after its end.
TEST_F(FinderSearchTest, StopEndsTheSearchAtOnce)
{
    const std::string stalled = market.Url("/__stall?s=300");
    QJsonArray items;
    for (int n = 0; n < 14; ++n)
        items.append(QJsonObject{{"id", QString::number(9200000 + n)}, {"title", QStringLiteral("围巾 %1").arg(n)},
                                 {"picture", n < 12 ? QStringLiteral("/p/item-9100004.jpg") : QString::fromStdString(stalled)}});
    ASSERT_TRUE(market.SetCatalog(QJsonObject{{"items", items}}));
    limits.listing.settleMs = 500; // the stalled pictures keep the page from settling
    limits.fetch.timeoutMs = 600000; // only a stop ends those fetches
    FinderSearch search(host, limits);
    FinderSources sources;
    sources.keywords = "围巾";
    search.Start(originals, sources, settings, {});
    // Every item listed and judged but the two whose pictures are stalled, for the
    // browser's page and for the search's own fetches.
    const auto stalls = [&] { return market.State()["stalls"].toObject()["program"].toObject(); };
    ASSERT_TRUE(WaitUntil([&] {
        return host.progress.itemsFound == 14 && host.items.size() == 12 && stalls()["begun"].toInt() == 2;
    }));
    search.Stop();
    EXPECT_FALSE(search.Running());
    EXPECT_EQ(host.ended, 1);
    EXPECT_TRUE(host.summary.stopped);
    EXPECT_EQ(host.summary.items, 14);
    EXPECT_EQ(host.progress.picturesWaiting, 0);
    EXPECT_EQ(search.Items().size(), 12u);
    // The fetches were given up, not left to come in later.
    EXPECT_TRUE(WaitUntil([&] { return stalls()["closed"].toInt() == 2; }, 20000))
        << QJsonDocument(stalls()).toJson().toStdString();
    EXPECT_EQ(stalls()["answered"].toInt(), 0);
    EXPECT_EQ(host.items.size(), 12u);
}

// A listing whose picture address changes once it is scrolled, after it was first read (a
// lazy picture that came late): the later address shows a crop of an original, so the item page is read
// for the whole picture, though the first address could not be read at all.
TEST_F(FinderSearchTest, ALaterAddressOfAListingsPictureCanOpenItsItemPage)
{
    const auto jpeg = [](const QImage& picture) { return planted::Encoded(picture, "JPEG", 85); };
    ASSERT_TRUE(market.ServeFile(QStringLiteral("/p/late-9800001.jpg"),
                                 jpeg(planted::Cropped(Original(1), QRectF(0.1, 0.05, 0.6, 0.6))),
                                 QStringLiteral("image/jpeg")));
    ASSERT_TRUE(market.ServeFile(QStringLiteral("/p/whole-9800001.jpg"), jpeg(planted::Resized(Original(1), 0.7)),
                                 QStringLiteral("image/jpeg")));
    ASSERT_TRUE(market.SetCatalog(QJsonObject{{"items", QJsonArray{QJsonObject{
        {"id", "9800001"}, {"title", QStringLiteral("同款")}, {"picture", "/p/late-9800001.jpg"},
        {"gallery", QJsonArray{"/p/late-9800001.jpg", "/p/whole-9800001.jpg"}}}}}}));
    ASSERT_TRUE(market.ServeFile(
        QStringLiteral("/p/late-list.htm"),
        QByteArray("<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body>"
                   "<a href=\"/item.htm?id=9800001\"><img id=\"late\" src=\"/p/missing-9800001.jpg\" width=\"300\" "
                   "height=\"300\" alt=\"late\"></a><div style=\"height: 4000px\"></div>"
                   "<script>window.addEventListener('scroll', function () { setTimeout(function () {"
                   " document.getElementById('late').setAttribute('srcset', '/p/late-9800001.jpg 800w'); }, 800);"
                   " }, {once: true});</script></body></html>"),
        QStringLiteral("text/html; charset=utf-8")));
    ASSERT_EQ(LoadPageAndWait(host.view, market.Url("/p/late-list.htm")), "");
    FinderSearch search(host, limits);
    FinderSources sources;
    sources.currentPage = true;
    sources.pages = 1;
    ASSERT_TRUE(host.Run(search, originals, sources, settings, {}));
    const FoundItem item = Item("9800001");
    EXPECT_EQ(item.match.verdict, Verdict::Copy) << Seen(item);
    EXPECT_NE(item.pictureUrl.find("/p/whole-9800001.jpg"), std::string::npos) << Seen(item);
}

// The seller's own shop, as their own item's page tells it, and a shop they marked as
// theirs: their items are marked, never ticked. While there are such shops no copy is
// ticked before its shop is known, and one whose shop no page tells stays unticked.
TEST_F(FinderSearchTest, TheSellersOwnShopsAreNeverTickedNorAnUnknownShopsCopy)
{
    const auto jpeg = [](const QImage& picture) { return planted::Encoded(picture, "JPEG", 85); };
    const struct {
        const char* number;
        QImage picture;
        const char* shop;
        const char* shopId;
        ItemMark mark;
        bool ticked;
    } cases[] = {
        // Listing positions 0 to 7: cards at 3 and 7 do not show the shop, only the page does.
        {"9400000", Original(0), "自家店", "400001", ItemMark::OwnItem, false},
        {"9400001", planted::Resized(Original(0), 0.9), "自家店", "400001", ItemMark::OwnShop, false},
        {"9400002", planted::Resized(Original(1), 0.9), "别人家", "400002", ItemMark::None, true},
        {"9400003", planted::Mirrored(Original(0)), "自家店", "400001", ItemMark::OwnShop, false},
        {"9400004", planted::Resized(Original(1), 0.8), "第二家店", "400004", ItemMark::OwnShop, false}, // marked as theirs
        {"9400005", planted::Resized(Original(0), 0.8), "", "", ItemMark::None, false}, // no page tells its shop
        {"9400006", planted::Resized(Original(0), 0.7), "路人店", "400006", ItemMark::None, true},
        {"9400007", planted::Framed(Original(1), 0.1, Qt::white), "路人店", "400006", ItemMark::None, true},
    };
    QJsonArray items, numbers;
    for (const auto& c : cases) {
        const QString path = QStringLiteral("/p/own-%1.jpg").arg(QLatin1String(c.number));
        ASSERT_TRUE(market.ServeFile(path, jpeg(c.picture), QStringLiteral("image/jpeg")));
        items.append(QJsonObject{{"id", c.number}, {"title", QStringLiteral("同款")}, {"picture", path},
                                 {"gallery", QJsonArray{path}}, {"shop", QString::fromUtf8(c.shop)},
                                 {"shop_id", QLatin1String(c.shopId)}});
        numbers.append(c.number);
    }
    ASSERT_TRUE(market.SetCatalog(QJsonObject{{"items", items}, {"keywords", QJsonObject{{"同款", numbers}}}}));
    // Every word the search gives of an item while it runs, and when the own shop came.
    struct Watching : TestFinderHost {
        std::vector<FoundItem> told;
        bool ownShopKnown = false;
        int tickedEarly = 0;
        void ItemFound(const FoundItem& item) override
        {
            tickedEarly += item.ticked && (!ownShopKnown || !item.shop.Known());
            told.push_back(item);
            TestFinderHost::ItemFound(item);
        }
    } watching;
    FinderSearch search(watching, limits);
    FinderSources sources;
    sources.keywords = "同款";
    FinderExclusions exclusions;
    exclusions.ownItem = market.Url("/item.htm?id=9400000");
    exclusions.rules = ShopRules({}, [](const SellerShop& shop) { return ShopRules::SameShop(shop, {"400004", {}, {}}); },
                                 {}, true);
    std::vector<SellerShop> read;
    exclusions.ownShopRead = [&](const SellerShop& shop) {
        read.push_back(shop);
        watching.ownShopKnown = true;
    };
    ASSERT_TRUE(watching.Run(search, originals, sources, settings, exclusions));
    ASSERT_EQ(read.size(), 1u);
    EXPECT_TRUE(ShopRules::SameShop(read[0], SellerShop{"400001", {}, {}})) << read[0].id << " " << read[0].link;
    ASSERT_EQ(watching.items.size(), std::size(cases));
    for (const auto& c : cases) {
        const FoundItem& item = watching.items[c.number];
        EXPECT_EQ(item.match.verdict, Verdict::Copy) << Seen(item);
        EXPECT_EQ(item.mark, c.mark) << Seen(item);
        EXPECT_EQ(item.ticked, c.ticked) << Seen(item);
        EXPECT_TRUE(item.settled) << Seen(item);
    }
    EXPECT_EQ(watching.tickedEarly, 0);
}

// The finder's two browsers load pages at least the pace's gap apart, whichever of them
// loads, counted at the marketplace as each request comes: a keyword search over three
// listing pages whose copies' item pages are read in the second browser meanwhile, on
// ordinary pages and on pages that are still loading when the next is asked for (each is
// stopped first, which takes a moment).
TEST_F(FinderSearchTest, EveryTwoPageLoadsOfBothBrowsersAreAGapApart)
{
    const auto jpeg = [](const QImage& picture) { return planted::Encoded(picture, "JPEG", 85); };
    QJsonArray items, numbers;
    for (int n = 0; n < 9; ++n) {
        const QString number = QString::number(9500000 + n);
        const QString path = QStringLiteral("/p/pace-%1.jpg").arg(number);
        // Crops: each copy's item page is read for the whole picture.
        ASSERT_TRUE(market.ServeFile(path, jpeg(planted::Cropped(Original(n % 2), QRectF(0.05 * (n % 4), 0.1, 0.6, 0.6))),
                                     QStringLiteral("image/jpeg")));
        items.append(QJsonObject{{"id", number}, {"title", QStringLiteral("同款")}, {"picture", path},
                                 {"gallery", QJsonArray{path}}, {"shop", QStringLiteral("店%1").arg(n)}});
        numbers.append(number);
    }
    ASSERT_TRUE(market.SetCatalog(QJsonObject{
        {"items", items}, {"pages", QJsonObject{{"per_page", 3}}}, {"keywords", QJsonObject{{"同款", numbers}}}}));
    for (const bool slow : {false, true}) {
        if (slow) {
            ASSERT_TRUE(market.SetScenario(QStringLiteral("slow-page"), 2));
        }
        const qsizetype before = market.State()["requests"].toArray().size();
        FinderSearch search(host, limits);
        FinderSources sources;
        sources.keywords = "同款";
        sources.pages = 3;
        ASSERT_TRUE(host.Run(search, originals, sources, settings, {}));
        std::vector<double> loads;
        std::string seen;
        int listings = 0, itemPages = 0;
        const QJsonArray requests = market.State()["requests"].toArray();
        for (qsizetype k = before; k < requests.size(); ++k) {
            const QString path = requests[k].toArray()[1].toString();
            const bool listing = path.startsWith(QStringLiteral("/search"));
            const bool item = path.startsWith(QStringLiteral("/item.htm"));
            if (!listing && !item)
                continue;
            listings += listing;
            itemPages += item;
            loads.push_back(requests[k].toArray()[2].toDouble());
            seen += QStringLiteral("%1 %2\n").arg(loads.back(), 0, 'f', 3).arg(path).toStdString();
        }
        EXPECT_EQ(listings, 3) << slow << "\n" << seen;
        EXPECT_GE(itemPages, 3) << slow << "\n" << seen;
        std::sort(loads.begin(), loads.end());
        for (std::size_t k = 1; k < loads.size(); ++k)
            EXPECT_GE(loads[k] - loads[k - 1], host.lanes.Pace().GapMs() / 1000.0) << slow << "\n" << seen;
    }
}

// A pager clicked by hand in one browser just after the other browser's load waits for a
// turn of its own: its request reaches the marketplace the gap after the other's, and the
// page then goes where the click said.
TEST_F(FinderSearchTest, APagerClickedJustAfterTheOtherBrowsersLoadWaitsItsTurn)
{
    ASSERT_EQ(LoadPageAndWait(host.view, market.Url("/search?q=%E5%90%8C%E6%AC%BE")), "");
    QObject context;
    int marked = -1;
    DocumentRef(host.view.View())
        .Ask("var a = document.querySelector('a[rel=next]');\n"
             "if (!a) return false;\n"
             "a.setAttribute('data-finder-mark', 'pager');\n"
             "return true;",
             {}, &context, [&](const QVariant& answer) { marked = answer.toBool(); });
    ASSERT_TRUE(WaitUntil([&] { return marked >= 0; }));
    ASSERT_EQ(marked, 1);
    bool itemAsked = false;
    host.lanes.Pace().WhenMayLoad(&context, [&] {
        itemAsked = true;
        host.itemView.Navigate(market.Url("/item.htm?id=9100001"));
    });
    ASSERT_TRUE(WaitUntil([&] { return itemAsked; }));
    PageClick click(DocumentRef(host.view.View()));
    int clicked = -1;
    click.Click(QStringLiteral("pager"), [&](bool done) { clicked = done; });
    ASSERT_TRUE(WaitUntil([&] { return clicked >= 0; }));
    ASSERT_EQ(clicked, 1);
    ASSERT_TRUE(WaitUntil([&] { return host.view.Page()->url().toString().contains(QStringLiteral("page=2")); }));
    double item = -1, pager = -1;
    std::string seen;
    for (const QJsonValue& request : market.State()["requests"].toArray()) {
        const QString path = request.toArray()[1].toString();
        const double at = request.toArray()[2].toDouble();
        seen += QStringLiteral("%1 %2\n").arg(at, 0, 'f', 3).arg(path).toStdString();
        if (path == QStringLiteral("/item.htm?id=9100001"))
            item = at;
        if (path.startsWith(QStringLiteral("/search")) && path.contains(QStringLiteral("page=2")))
            pager = at;
    }
    ASSERT_GT(item, 0) << seen;
    ASSERT_GT(pager, 0) << seen;
    EXPECT_GE(pager - item, host.lanes.Pace().GapMs() / 1000.0) << seen;
}

TEST(KeywordSearchUrl, WordsArePercentEncodedUtf8WhereverTheyGo)
{
    EXPECT_EQ(KeywordSearchUrl("http://s.example/search?q={q}", " 连衣裙 a&b+c "),
              "http://s.example/search?q=%E8%BF%9E%E8%A1%A3%E8%A3%99%20a%26b%2Bc");
    EXPECT_EQ(KeywordSearchUrl("http://s.example/{q}/list?kw={q}", "50%"), "http://s.example/50%25/list?kw=50%25");
    EXPECT_EQ(KeywordSearchUrl("http://s.example/all", "x"), "http://s.example/all");
}

TEST(FindsFile, HeaderByteOrderMarkLineEndsAndQuoting)
{
    QTemporaryDir dir;
    FoundItem plain;
    plain.link = "http://127.0.0.1/item.htm?id=1";
    plain.itemNumber = "1";
    plain.match.similarity = 87;
    plain.match.verdict = Verdict::Copy;
    plain.pictureUrl = "http://img.localhost/p/1.jpg";
    plain.match.originalName = QStringLiteral("/home/店主/原图 1.jpg");
    plain.title = "连衣裙";
    FoundItem awkward = plain;
    awkward.link = "http://127.0.0.1/item.htm?id=2&a=1,2";
    awkward.itemNumber = "2";
    awkward.match.verdict = Verdict::Unreadable;
    awkward.match.similarity = 0;
    awkward.match.originalName.clear();
    awkward.match.note = QStringLiteral("不是图片");
    awkward.mark = ItemMark::Complained;
    awkward.title = "\"特价\", 新款\r\n第二行";
    const QDateTime when(QDate(2026, 3, 4), QTime(5, 6, 7));

    QString problem;
    const QString path = SaveFinds(dir.path(), {plain, awkward}, when, &problem);
    EXPECT_EQ(path, dir.filePath(QStringLiteral("finds/20260304-050607.csv"))) << problem.toStdString();
    const QByteArray bytes = ReadFileBytes(path);
    EXPECT_EQ(bytes, QByteArray("\xEF\xBB\xBF"
                                "链接,商品编号,相似度,结论,候选图片网址,原图,标题,标记\r\n"
                                "http://127.0.0.1/item.htm?id=1,1,87,盗图,http://img.localhost/p/1.jpg,/home/店主/原图 1.jpg,连衣裙,\r\n"
                                "\"http://127.0.0.1/item.htm?id=2&a=1,2\",2,0,无法读取（不是图片）,http://img.localhost/p/1.jpg,,"
                                "\"\"\"特价\"\", 新款\r\n第二行\",已投诉\r\n"));
    const auto records = ParseCsv(bytes);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[2][6], awkward.title);

    // An original the search by picture could not upload has a row of its own.
    const QString failed = SaveFinds(dir.path(), {plain}, when.addSecs(1), &problem,
                                     {{QStringLiteral("/home/店主/原图 2.jpg"), "页面上没有找到上传图片的按钮"}});
    EXPECT_EQ(ReadFileBytes(failed),
              QByteArray("\xEF\xBB\xBF"
                         "链接,商品编号,相似度,结论,候选图片网址,原图,标题,标记\r\n"
                         "http://127.0.0.1/item.htm?id=1,1,87,盗图,http://img.localhost/p/1.jpg,/home/店主/原图 1.jpg,连衣裙,\r\n"
                         ",,,没能上传图片：页面上没有找到上传图片的按钮,,/home/店主/原图 2.jpg,,\r\n"));

    // A second save in the same second keeps the first; a folder that cannot be made says why.
    EXPECT_EQ(SaveFinds(dir.path(), {}, when), dir.filePath(QStringLiteral("finds/20260304-050607-2.csv")));
    WriteFileBytes(dir.filePath(QStringLiteral("blocked")), "a file");
    EXPECT_TRUE(SaveFinds(dir.filePath(QStringLiteral("blocked")), {plain}, when, &problem).isEmpty());
    EXPECT_FALSE(problem.isEmpty());
}

} // namespace
