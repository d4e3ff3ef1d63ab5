// "开始工作" pressed before the start-up restore has handed the saved image paths
// over: the run waits for them and uploads the saved files, or ends on 停止, in the
// real main window against the sandbox marketplace.
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QScopeGuard>

#include "support/RunWindow.h"
#include "support/SettingsReadHeld.h"

namespace {

const std::string Link = "https://item.example.com/item.htm?id=940001";

TEST_F(RunWindowTest, AStartBeforeTheSavedImagesArriveWaitsForThemAndUploadsThem)
{
    G().Run.Limits() = {15000, 15000};
    const QString complaint = Picture(QStringLiteral("complaint.png"), Qt::red);
    const QString set = Picture(QStringLiteral("set.png"), Qt::green);
    const QString other = Picture(QStringLiteral("other.png"), Qt::blue);
    ASSERT_TRUE(ProgramSettings(G().ConfigPath)
                    .SaveInputs({"https://item.example.com/mine.htm?id=1", "原图", FromQt(complaint),
                                 {FromQt(set), "", "", "", ""}, {FromQt(other), "", "", "", ""}}));

    // The settings file's image sets come only once the run waits for them, as from a
    // disk slower than the run's first pages.
    SettingsReadHeld held;
    std::string log;
    int choosers = 0;
    RunMainWindow([&] {
        const auto release = qScopeGuard([&held] { held.Release(); }); // the window's end joins the restore
        ASSERT_TRUE(LogIn(G().MainBrowser, market, "卖家小王"));
        ASSERT_TRUE(G().Images.AwaitingRestore().complaint) << "the restore is held";
        LogWatch watch;
        watch.OnFirst("  正在读出cfg.ini里的图片，请稍候", [&held] { held.Release(); });
        FileDialogUser user(QString{}); // a chooser opened for want of a complaint image is cancelled
        PressStart(Link + "\r\n");
        log = G().LogEdit.Text();
        choosers = static_cast<int>(user.dialogs.size());
    });

    EXPECT_EQ(choosers, 0) << log;
    EXPECT_NE(log.find(Succeeded), std::string::npos) << log;
    const QJsonArray uploads = Uploads();
    ASSERT_EQ(uploads.size(), 3) << log;
    const QString files[] = {complaint, set, other};
    for (int n = 1; n <= 3; ++n) {
        EXPECT_EQ(uploads[n - 1].toObject()[QStringLiteral("name")].toString(), QFileInfo(files[n - 1]).fileName());
        EXPECT_EQ(market.UploadBytes(n), ReadFileBytes(files[n - 1])) << n;
    }
}

// 停止 while the run waits for the saved pictures ends the run there, well within the
// wait's own limit: nothing is filed and the link stays in the box.
TEST_F(RunWindowTest, StopWhileTheSavedImagesAreAwaitedEndsTheRun)
{
    G().Run.Limits() = {15000, 15000};
    ASSERT_TRUE(ProgramSettings(G().ConfigPath)
                    .SaveInputs({"https://item.example.com/mine.htm?id=1", "原图",
                                 FromQt(Picture(QStringLiteral("complaint.png"), Qt::red)), {}, {}}));
    SettingsReadHeld held;
    std::string log, box;
    bool handedOver = true;
    RunMainWindow([&] {
        const auto release = qScopeGuard([&held] { held.Release(); }); // the window's end joins the restore
        ASSERT_TRUE(LogIn(G().MainBrowser, market, "卖家小王"));
        G().Images.SetHandOverLimitMs(600000); // only the stop can end this wait
        LogWatch watch;
        watch.OnFirst("  正在读出cfg.ini里的图片，请稍候",
                      [] { static_cast<QPushButton*>(G().StopButton.GetHandle())->click(); });
        PressStart(Link + "\r\n");
        log = G().LogEdit.Text();
        box = G().LinkListEdit.Text();
        handedOver = !G().Images.AwaitingRestore().complaint;
    });

    EXPECT_NE(log.find("----已停止，剩余1个链接留在列表中"), std::string::npos) << log;
    EXPECT_EQ(log.find(Succeeded), std::string::npos) << log;
    EXPECT_EQ(Uploads().size(), 0) << log;
    EXPECT_EQ(box, Link + "\r\n");
    EXPECT_FALSE(handedOver) << "the saved pictures were still held when the run ended";
}

} // namespace
