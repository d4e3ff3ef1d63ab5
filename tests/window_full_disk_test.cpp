// The seller at the main window when the disk fills: a run stops after the link under
// way with the rest kept in the box, and closing the window offers to save again.
#include <optional>

#include "run/PendingLinks.h"
#include "support/FullDisk.h"
#include "support/RunWindow.h"

namespace {

const std::string Link1 = "https://item.example.com/item.htm?id=930001";
const std::string Link2 = "https://item.example.com/item.htm?id=930002";
const std::string Link3 = "https://item.example.com/item.htm?id=930003";

using WindowFullDisk = RunWindowTest;

TEST_F(WindowFullDisk, ARunStopsAfterTheLinkUnderWayAndKeepsTheRestInTheBox)
{
    // The data directory (browser profile, reports, pending.txt, case book) on a disk
    // that fills while link 2 is filed. Only a real full disk will do: a file-size
    // limit on this process would stop the browser's own shared memory too.
    const QString data = dir.filePath(QStringLiteral("disk"));
    SmallTmpfs disk(data);
    if (!disk.Mounted())
        GTEST_SKIP() << disk.Why();
    BrowserView::SetProfileDirectory(data + QStringLiteral("/profile"));
    std::string log, box;
    MessageBoxUser user;
    RunMainWindow([&] {
        ASSERT_TRUE(Prepare());
        FillInputs();
        LogWatch watch;
        watch.OnFirst(" 第2个链接开始操作 " + Link2, [&] { ASSERT_TRUE(disk.Fill()); });
        PressStart(Link1 + "\r\n" + Link2 + "\r\n" + Link3 + "\r\n");
        log = G().LogEdit.Text();
        box = G().LinkListEdit.Text();
    });
    // pending.txt needs a block of its own; the report's row may still fit in its last one.
    EXPECT_NE(log.find("  未完成的链接没有保存（磁盘已满），下次启动时不能接着投诉\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("\r\n磁盘已满，运行已停止\r\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("第3个链接开始操作"), std::string::npos) << log;
    EXPECT_EQ(Submissions().size(), 2);
    // Link 2 was filed: only the one never started waits in the box.
    EXPECT_EQ(box, Link3 + "\r\n");
    ASSERT_EQ(user.boxes.size(), 1u);
    EXPECT_TRUE(user.boxes[0].text.starts_with("磁盘已满，运行已停止")) << user.boxes[0].text;
    // The report holds link 1's row and, if it fitted, link 2's: whole rows only.
    const QByteArray report = ReadFileBytes(NewestReport(data));
    EXPECT_TRUE(report.endsWith("\r\n"));
    const auto records = ParseCsv(report);
    ASSERT_GE(records.size(), 2u) << report.toStdString();
    EXPECT_LE(records.size(), 3u) << report.toStdString();
    EXPECT_EQ(records[1][1], Link1);
    for (const auto& record : records)
        EXPECT_EQ(record.size(), records[0].size()) << report.toStdString();
    const bool rowWritten = records.size() == 3;
    EXPECT_EQ(log.find("  报告没有写入第 2 个链接：磁盘已满\r\n") == std::string::npos, rowWritten) << log;
}

// Closes the window with cfg.ini unable to grow past 10 bytes; the seller answers the
// first box 确定 (still full), then either makes room and presses 确定 or presses 取消.
void CloseOnAFullDisk(const QString& cfg, bool makeRoom)
{
    const QByteArray before = ReadFileBytes(cfg);
    std::optional<FileSizeLimit> full;
    MessageBoxUser user({MessageBoxUser::Ok, makeRoom ? MessageBoxUser::Ok : MessageBoxUser::Cancel});
    user.onBox = [&](const MessageBoxUser::Box&) {
        if (makeRoom && user.boxes.size() == 2)
            full.reset();
    };
    std::string logAfterClose;
    const MainWindowRun run = RunMainWindow(
        [&] {
            G().MyLinkEdit.Text("https://item.example.com/mine.htm?id=42");
            G().MainDialog.SetCloseHandler([&logAfterClose] {
                const int r = OnMainWindowClose();
                logAfterClose = G().LogEdit.Text();
                return r;
            });
            full.emplace(10);
        },
        MainWindowReady::VersionCheckDone);
    full.reset();
    EXPECT_TRUE(run.shown);
    const std::string notSaved = "----设置没有保存：cfg.ini 文件超过了允许的大小\r\n";
    ASSERT_EQ(user.boxes.size(), 2u);
    for (const MessageBoxUser::Box& box : user.boxes)
        EXPECT_TRUE(box.text.starts_with("设置没有保存：cfg.ini 文件超过了允许的大小")) << box.text;
    if (makeRoom) {
        EXPECT_TRUE(logAfterClose.ends_with(notSaved + notSaved + "----保存完毕\r\n")) << logAfterClose;
        EXPECT_TRUE(ReadFileBytes(cfg).contains("my_line=https://item.example.com/mine.htm?id=42"));
    } else {
        EXPECT_TRUE(logAfterClose.ends_with(notSaved + notSaved)) << logAfterClose;
        EXPECT_EQ(ReadFileBytes(cfg), before);
    }
}

TEST_F(WindowFullDisk, ClosingOnAFullDiskSavesOnceTheSellerMadeRoom)
{
    CloseOnAFullDisk(dir.filePath(QStringLiteral("cfg.ini")), true);
}

TEST_F(WindowFullDisk, ClosingOnAFullDiskCanCloseWithoutSavingAndKeepsTheFile)
{
    CloseOnAFullDisk(dir.filePath(QStringLiteral("cfg.ini")), false);
}

} // namespace
