// What the finder lets through to the link box, without a window: the rules of whose items
// may be filed, the hand-over that puts a link in only once its evidence picture is written,
// and the picture judge closed the moment a match has finished.
#include <QCoreApplication>
#include <QFile>
#include <QFutureWatcher>
#include <QPointer>
#include <QTemporaryDir>
#include <cstring>
#include <gtest/gtest.h>
#include <new>

#include "find/LinkBox.h"
#include "find/PictureJudge.h"
#include "find/ShopRules.h"
#include "images/EvidenceFile.h"
#include "match/MatchEngine.h"
#include "support/Marketplace.h"
#include "support/PlantedCopies.h"
#include "support/TestSupport.h"

namespace {

const SellerShop NoShop;
const SellerShop OwnById{"400001", {}, "自家店"};
// The shop's host carries the shop's own number, not its seller's: the own item's page
// gives both, and a listing may show either.
const SellerShop OwnByHost{{}, "//shop7400001.localhost:8080/", "自家店"};
const SellerShop OwnAsItsPageStatesIt{"400001", "//shop7400001.localhost:8080/", "自家店"};
const SellerShop OwnByLink{{}, "https://shop.example.com/shop.htm?user_id=400001", {}};
const SellerShop Marked{{}, "https://store.example.com/shop/77", "第二家店"};
const SellerShop Allowed{"300001", {}, "经销商"};
const SellerShop Stranger{"500001", {}, "路人店"};
const SellerShop OnlyNamed{{}, {}, "自家店"};

ShopRules Rules(bool anyShops, bool ownShopRead, bool ownShopPending = false)
{
    ShopRules rules("https://item.example.com/item.htm?id=9400000",
                    [](const SellerShop& shop) { return ShopRules::SameShop(shop, Marked); },
                    [](const SellerShop& shop) { return ShopRules::SameShop(shop, Allowed); }, anyShops);
    if (ownShopRead)
        rules.AddOwnShop(OwnAsItsPageStatesIt);
    rules.SetOwnShopPending(ownShopPending);
    return rules;
}

TEST(ShopRules, NeitherTheSellersOwnNorAnAllowedShopNorAnUnknownOneWhileTheyExist)
{
    const struct {
        const char* what;
        ShopRules rules;
        std::string item;
        SellerShop shop;
        ItemMark mark;
        bool mayFile;
    } cases[] = {
        {"the own item, written otherwise", Rules(false, false), "００９４０００００", Stranger, ItemMark::OwnItem, false},
        {"no shops at all: an unknown shop is no one's", Rules(false, false), "1", NoShop, ItemMark::None, true},
        {"a stranger", Rules(true, true), "1", Stranger, ItemMark::None, true},
        {"own shop by its id", Rules(true, true), "1", OwnById, ItemMark::OwnShop, false},
        {"own shop by its host", Rules(true, true), "1", OwnByHost, ItemMark::OwnShop, false},
        {"own shop by a link with its id", Rules(false, true), "1", OwnByLink, ItemMark::OwnShop, false},
        {"a shop marked as the seller's", Rules(true, false), "1", Marked, ItemMark::OwnShop, false},
        {"an allowed shop", Rules(true, false), "1", Allowed, ItemMark::AuthorisedShop, false},
        {"unknown while there are shops", Rules(true, false), "1", NoShop, ItemMark::None, false},
        {"unknown once the own shop is read", Rules(false, true), "1", NoShop, ItemMark::None, false},
        {"a name alone tells no shop", Rules(false, true), "1", OnlyNamed, ItemMark::None, false},
        {"any shop while the own one is being read", Rules(false, false, true), "1", Stranger, ItemMark::None, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.rules.MarkOf(c.item, c.shop), c.mark) << c.what;
        EXPECT_EQ(c.rules.MayFile(c.item, c.shop), c.mayFile) << c.what;
    }
}

FoundItem Found(const std::string& number, const SellerShop& shop, const QString& original, const QByteArray& picture)
{
    FoundItem item;
    item.itemNumber = number;
    item.link = "https://item.example.com/item.htm?id=" + number;
    item.shop = shop;
    item.match.verdict = Verdict::Copy;
    item.match.similarity = 90;
    item.match.originalName = original;
    item.pictureBytes = picture;
    item.ticked = true;
    return item;
}

// A link reaches the box only once its evidence picture is on disk, or why it is not has
// been said; meanwhile it is not offered twice. The rules keep out what they must.
TEST(LinkHandOver, ALinkGoesInOnlyOnceItsEvidenceIsWrittenOrWhyNotIsSaid)
{
    QTemporaryDir dir;
    const QString original = dir.filePath(QStringLiteral("原图.jpg"));
    const QImage picture = planted::Scene(6100, QSize(600, 600));
    WriteFileBytes(original, planted::Encoded(picture, "JPEG", 90));
    const QByteArray copy = planted::Encoded(planted::Resized(picture, 0.5), "JPEG", 85);

    std::string box;
    std::vector<std::string> withoutPicture; // links that came in without their evidence on disk
    LinkHandOver handOver(
        {[&] { return box; },
         [&](const std::string& text) {
             for (const char* number : {"9600001", "9600002"})
                 if (text.find(number) != std::string::npos && box.find(number) == std::string::npos &&
                     !QFile::exists(EvidencePath(dir.path(), number)))
                     withoutPicture.push_back(number);
             box = text;
         }},
        dir.path(), [] { return Rules(true, true); });
    const std::vector<FoundItem> items = {
        Found("9600001", Stranger, original, copy),
        Found("9600002", Stranger, original, copy),
        Found("9600003", Stranger, original, {}), // no picture kept: its evidence cannot be made
        Found("9600004", NoShop, original, copy),
        Found("9600005", OwnByHost, original, copy),
        Found("9400000", Stranger, original, copy),
        Found("9600006", Allowed, original, copy),
    };
    int told = 0;
    std::size_t added = 0;
    EvidenceSaving saving;
    std::vector<std::size_t> refused;
    const std::vector<std::size_t> going = handOver.AddFound(items, "", [&](std::size_t count, const EvidenceSaving& how) {
        ++told;
        added = count;
        saving = how;
    }, &refused);
    EXPECT_EQ(going, (std::vector<std::size_t>{0, 1, 2}));
    EXPECT_EQ(refused, (std::vector<std::size_t>{3, 4, 5, 6}));
    EXPECT_EQ(box, "");
    EXPECT_EQ(handOver.Waiting(), 3u);
    // Handed again while its picture is written: not twice.
    EXPECT_TRUE(handOver.AddFound({items[0]}, "", {}).empty());
    EXPECT_TRUE(handOver.AddLinks({{"9600002", items[1].link}}).empty());

    ASSERT_TRUE(WaitUntil([&] { return told > 0; }));
    EXPECT_EQ(told, 1);
    EXPECT_EQ(added, 3u);
    EXPECT_EQ(box, items[0].link + "\r\n" + items[1].link + "\r\n" + items[2].link + "\r\n");
    EXPECT_TRUE(withoutPicture.empty());
    EXPECT_EQ(saving.saved, 2);
    ASSERT_EQ(saving.problems.size(), 1u);
    EXPECT_EQ(saving.problems[0].rfind("9600003：", 0), 0u) << saving.problems[0];
    EXPECT_EQ(handOver.Waiting(), 0u);
}

// Closes the judge the moment a finished match's answer is about to be heard.
class CloseAtFinish : public QObject {
public:
    std::function<void()> close;
    QPointer<QObject> watcher;
    bool closed = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* future = qobject_cast<QFutureWatcherBase*>(watched);
        if (!closed && future && event->type() == QEvent::FutureCallOut && future->isFinished()) {
            closed = true;
            watcher = watched;
            close();
        }
        return false;
    }
};

// A match that finished just before the finder closed: its answer finds the judge gone
// and is dropped, never run on what the judge left behind.
TEST(PictureJudge, AMatchFinishedJustBeforeTheCloseIsDroppedWithTheJudge)
{
    Marketplace market;
    ASSERT_TRUE(market.Started());
    QTemporaryDir dir;
    const QString original = dir.filePath(QStringLiteral("原图.jpg"));
    const QImage picture = planted::Scene(6200, QSize(600, 600));
    WriteFileBytes(original, planted::Encoded(picture, "JPEG", 90));
    ASSERT_TRUE(market.ServeFile(QStringLiteral("/p/close.jpg"), planted::Encoded(planted::Resized(picture, 0.5), "JPEG", 85),
                                 QStringLiteral("image/jpeg")));
    MatchEngine engine;
    engine.SetOriginals({PictureInput{original, std::nullopt}});

    // The judge lives in storage of its own, wiped once it has gone: whatever reads it
    // afterwards reads zeros, not what happens to be left there.
    alignas(PictureJudge) unsigned char storage[sizeof(PictureJudge)];
    auto* judge = new (storage) PictureJudge(engine, FetchLimits{}, nullptr);
    CloseAtFinish filter;
    filter.close = [&] {
        judge->Cancel();
        judge->~PictureJudge();
        std::memset(storage, 0, sizeof storage);
    };
    QCoreApplication::instance()->installEventFilter(&filter);
    int answers = 0;
    judge->Judge(market.Url("/p/close.jpg"), "", [&](const JudgedPicture&) { ++answers; });
    const bool closed = WaitUntil([&] { return filter.closed; });
    // Every signal the match's watcher had on its way has come by the time it goes.
    const bool gone = closed && WaitUntil([&] { return !filter.watcher; });
    QCoreApplication::instance()->removeEventFilter(&filter);
    if (!closed)
        judge->~PictureJudge();
    ASSERT_TRUE(closed);
    EXPECT_TRUE(gone);
    EXPECT_EQ(answers, 0);
}

} // namespace
