// How a run starts and ends: a box without links starts nothing, a box whose links
// are all in the history files nothing, and a termination request (the window
// closing) during a run stops it at its next wait, saves and ends the window with 0.
// Also the upload timer's ticks on their own.
#include <csignal>
#include <unistd.h>

#include "run/UploadHandOver.h"
#include "base/ProfileFile.h"
#include "shell/TerminationRequests.h"
#include "support/RunWindow.h"

namespace {

TEST_F(RunWindowTest, BoxWithoutLinksStartsNothing)
{
    RunMainWindow([&] {
        Globals& g = G();
        g.LogEdit.Text("before\r\n");
        for (const char* box : {"", "   ", "\r\n", "  \r\n　\r\n\r\n 　"}) {
            g.LinkListEdit.Text(box);
            static_cast<QPushButton*>(g.StartButton.GetHandle())->click();
            EXPECT_EQ(g.LogEdit.Text(), "before\r\n") << box;
            EXPECT_EQ(g.LinkListEdit.Text(), box); // not even rewritten
            EXPECT_TRUE(g.StartButton.GetHandle()->isEnabled());
            EXPECT_FALSE(DismissingPopups(G().MainBrowser));
        }
        // A run would have waited inside the click for the history page it asked for.
        EXPECT_EQ(Requests(Marketplace::HistoryPath), 0);
    });
}

TEST_F(RunWindowTest, LinksAllInTheHistoryAreDroppedAndNoComplaintPageIsLoaded)
{
    std::string log, box;
    int complaintPages = -1;
    RunMainWindow([&] {
        ASSERT_TRUE(Prepare());
        ASSERT_TRUE(market.SetHistory({QStringLiteral("商品编号:123456 2012-05-01"), QStringLiteral("商品编号:789 2023-01-01")}));
        const int before = Requests(Marketplace::ComplaintPath);
        PressStart("123456\r\n\r\nhttps://item.example.com/item.htm?id=789\r\n");
        log = G().LogEdit.Text();
        box = G().LinkListEdit.Text();
        complaintPages = Requests(Marketplace::ComplaintPath) - before;
        EXPECT_FALSE(DismissingPopups(G().MainBrowser));
        EXPECT_TRUE(G().StartButton.GetHandle()->isEnabled());
    });
    EXPECT_EQ(log, Lines({"正在获取已投诉商品ID列表", "商品已投诉 删除 （123456）",
                          "商品已投诉 删除 （https://item.example.com/item.htm?id=789）",
                          "开始工作 共有0个链接要投诉"}));
    EXPECT_EQ(box, "");
    EXPECT_EQ(complaintPages, 0);
}

TEST_F(RunWindowTest, TerminationRequestDuringARunStopsItSavesAndEndsTheWindowWithZero)
{
    WatchTerminationRequests(); // the program's own handling of SIGTERM, in this process
    const QString picture = Picture(QStringLiteral("complaint.png"), Qt::red);
    const QString set = Picture(QStringLiteral("set.png"), Qt::green);
    std::string log;
    bool runOver = false;
    const int result = RunMainWindow([&] {
        ASSERT_TRUE(Prepare());
        Globals& g = G();
        g.Images.ComplaintImagePath = FromQt(picture);
        g.Images.SetImagePaths = {FromQt(set), "", "", "", ""};
        g.MyLinkEdit.Text("https://item.example.com/mine.htm?id=4");
        LogWatch watch;
        // While the run waits for the complaint image to show.
        watch.OnFirst("    投诉图片上传完成，准备提交进入下一页", [] { ::kill(::getpid(), SIGTERM); });
        PressStart("https://item.example.com/item.htm?id=1\r\nhttps://item.example.com/item.htm?id=2\r\n");
        runOver = !G().Run.Active();
        log = g.LogEdit.Text();
        EXPECT_TRUE(g.Run.Uploads.PendingUploadPath.empty());
        EXPECT_EQ(g.Run.Uploads.UploadTimer.TimerId(), 0u);
        EXPECT_FALSE(DismissingPopups(G().MainBrowser));
    });
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(runOver);
    EXPECT_TRUE(QuitRequested());
    // Nothing after the close handler's line: the run went no further.
    EXPECT_TRUE(log.ends_with("    投诉图片上传完成，准备提交进入下一页\r\n----保存完毕\r\n")) << log;
    EXPECT_EQ(CountOf(log, "个链接开始操作"), 1);
    EXPECT_TRUE(Posts().isEmpty());
    // The settings were saved on the way out.
    EXPECT_EQ(ReadProfileString(G().ConfigPath, "peiz", "my_line"), "https://item.example.com/mine.htm?id=4");
    EXPECT_EQ(ReadProfileString(G().ConfigPath, "peiz", "ts_img"), FromQt(picture));
}

TEST_F(RunWindowTest, UploadTimerWaitsForAChooserOnlyWhileAPathIsPending)
{
    Globals& g = G();
    int ticks = 0;
    ASSERT_FALSE(g.Run.Uploads.UploadTimer.Start(0, [&] {
        ++ticks;
        g.Run.Uploads.OnUploadTimer();
    }));
    g.Run.Uploads.PendingUploadPath = "/tmp/picture.png";
    g.Run.Uploads.UploadTimer.SetInterval(1);
    // Ticks, but no chooser is open: it keeps waiting, the path kept.
    ASSERT_TRUE(WaitUntil([&] { return ticks >= 3; }));
    EXPECT_NE(g.Run.Uploads.UploadTimer.TimerId(), 0u);
    EXPECT_EQ(g.Run.Uploads.PendingUploadPath, "/tmp/picture.png");

    // The next tick, with nothing pending, puts the timer to rest.
    g.Run.Uploads.PendingUploadPath.clear();
    const int pendingTicks = ticks;
    ASSERT_TRUE(WaitUntil([&] { return g.Run.Uploads.UploadTimer.TimerId() == 0u; }));
    EXPECT_EQ(ticks, pendingTicks + 1);
    EXPECT_TRUE(g.Run.Uploads.UploadTimer.HasCallback());
}

} // namespace
