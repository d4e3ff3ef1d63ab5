// A watch run by the real program on the sandbox marketplace: the listing changes between
// two visits, and the second run finds only what is new. New copies become cases marked
// new, with their evidence pictures, and nothing reaches the link box; each run that found
// something sends one notification, and a click on it shows the new cases.
#include <QJsonArray>
#include <QJsonObject>
#include <QTabWidget>

#include "cases/CaseBook.h"
#include "find/WatchKeeper.h"
#include "finderui/CasesTab.h"
#include "finderui/FinderWindow.h"
#include "images/EvidenceFile.h"
#include "support/PlantedCopies.h"
#include "support/RunWindow.h"
#include "support/StandInNotifications.h"

namespace {

TEST_F(RunWindowTest, ASecondRunFindsOnlyTheNewCopiesAndEachFindIsNotified)
{
    StandInNotifications notifications;
    QString problem;
    if (!notifications.Start(&problem))
        GTEST_SKIP() << problem.toStdString();

    const auto original = [](int k) { return planted::Scene(5200 + quint32(k), QSize(800, 800)); };
    const auto jpeg = [](const QImage& picture) { return planted::Encoded(picture, "JPEG", 88); };
    // 9400001 is listed at every visit; 9400002 (no copy) only at the first; 9400003 from the second on.
    const struct {
        const char* number;
        QImage picture;
        int from, until;
    } items[] = {
        {"9400001", planted::Resized(original(0), 0.6), 1, 0},
        {"9400002", planted::Scene(91, QSize(640, 640)), 1, 1},
        {"9400003", planted::Framed(original(1), 0.1, Qt::white), 2, 0},
    };
    QJsonArray catalog;
    for (const auto& item : items) {
        const QString path = QStringLiteral("/p/watch-%1.jpg").arg(QLatin1String(item.number));
        ASSERT_TRUE(market.ServeFile(path, jpeg(item.picture), QStringLiteral("image/jpeg")));
        catalog.append(QJsonObject{{"id", item.number}, {"title", QStringLiteral("同款 %1").arg(QLatin1String(item.number))},
                                   {"picture", path}, {"from_visit", item.from}, {"until_visit", item.until}});
    }
    ASSERT_TRUE(market.SetCatalog(QJsonObject{{"items", catalog}}));

    std::vector<WatchOutcome> outcomes;
    std::vector<std::string> marked;
    std::string box;
    bool newCasesShown = false;
    RunMainWindow([&] {
        ASSERT_TRUE(Prepare());
        Globals& g = G();
        ASSERT_TRUE(g.Watches);
        QStringList originals;
        for (int k = 0; k < 2; ++k) {
            originals << dir.filePath(QStringLiteral("原图 %1.jpg").arg(k));
            WriteFileBytes(originals.back(), jpeg(original(k)));
        }
        g.Images.SetImagePaths = {FromQt(originals[0]), FromQt(originals[1]), "", "", ""};
        g.LinkListEdit.Text("");
        QObject::connect(g.Watches.get(), &WatchKeeper::runEnded,
                         [&](const Watch&, const WatchOutcome& outcome) { outcomes.push_back(outcome); });
        Watch watch;
        watch.kind = WatchKind::Keywords;
        watch.keywords = QStringLiteral("同款");
        watch.pages = 1;
        watch.intervalMinutes = 60;
        ASSERT_NE(g.Watches->Add(watch), 0);
        ASSERT_TRUE(WaitUntil([&] { return outcomes.size() == 1; }, 300000));
        ASSERT_TRUE(WaitUntil([&] { return notifications.shown.size() == 1; }));

        g.Watches->RunAllNow();
        ASSERT_TRUE(WaitUntil([&] { return outcomes.size() == 2; }, 300000));
        ASSERT_TRUE(WaitUntil([&] { return notifications.shown.size() == 2; }));
        marked = g.Cases->Watches().Marked(CaseMark::New);
        box = g.LinkListEdit.Text();

        notifications.Click(notifications.shown.back().id);
        ASSERT_TRUE(WaitUntil([&] {
            FinderWindow* finder = g.Finder.get();
            CasesTab* cases = finder ? finder->Cases() : nullptr;
            return cases && cases->isVisible() && cases->Filter().mark == int(CaseMark::New);
        }));
        newCasesShown = true;
        // No watch is left for the next test or the close to ask about.
        for (const Watch& left : g.Watches->Watches())
            g.Watches->Remove(left.id);
    });
    ASSERT_EQ(outcomes.size(), 2u);
    EXPECT_EQ(outcomes[0].kind, WatchOutcome::Kind::Done);
    EXPECT_EQ(outcomes[0].newCopies, 1);
    EXPECT_EQ(outcomes[1].newCopies, 1);
    EXPECT_EQ(outcomes[1].seenAgain, 1);
    std::sort(marked.begin(), marked.end());
    EXPECT_EQ(marked, (std::vector<std::string>{"9400001", "9400003"}));
    for (const char* number : {"9400001", "9400003"})
        EXPECT_TRUE(QFile::exists(EvidencePath(ProgramDataDirectory(), number))) << number;
    EXPECT_EQ(box, "") << "a watch never fills the link box";
    EXPECT_TRUE(notifications.shown[0].body.contains(QStringLiteral("新发现 1 个")));
    EXPECT_TRUE(newCasesShown);
}

} // namespace
