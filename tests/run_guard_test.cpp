// What stops a run or gives a link up at once, in the real main window against the
// sandbox marketplace: the log-in page, pages that do not load, an unreachable
// marketplace; and a leave-page prompt that must not hold the run on the old page.
#include <QTimer>
#include <QJsonArray>
#include <QJsonObject>

#include "base/ProfileFile.h"
#include "support/LocalHttpServer.h"
#include "support/RunWindow.h"
#include "support/TestCertificate.h"

namespace {

const std::string Link1 = "https://item.example.com/item.htm?id=910001";
const std::string Link2 = "https://item.example.com/item.htm?id=910002";
const std::string Link3 = "https://item.example.com/item.htm?id=910003";
const std::string Link4 = "https://item.example.com/item.htm?id=910004";

class RunGuardTest : public RunWindowTest {
protected:
    bool ControlsBack() const
    {
        Globals& g = G();
        return !g.Run.Active() && g.StartButton.GetHandle()->isEnabled() && g.LoginLink.GetHandle()->isEnabled();
    }
};

TEST_F(RunGuardTest, NotLoggedInTheRunStopsAtTheHistoryAndFilesNothing)
{
    std::string log, box, told;
    bool controlsBack = false;
    RunMainWindow([&] {
        ASSERT_TRUE(WaitUntil(RestoreFinished, 15000)); // not logged in
        FillInputs();
        MessageBoxUser user;
        PressStart(Link1 + "\r\n" + Link2 + "\r\n");
        log = G().LogEdit.Text();
        box = G().LinkListEdit.Text();
        controlsBack = ControlsBack();
        ASSERT_EQ(user.boxes.size(), 1u);
        told = user.boxes[0].text;
    });
    EXPECT_EQ(log, Lines({"正在获取已投诉商品ID列表", "  请先登录淘宝（点“登录淘宝：”登录），然后重新开始工作"}));
    EXPECT_EQ(told, "请先登录淘宝（点“登录淘宝：”登录），然后重新开始工作。");
    EXPECT_EQ(box, Link1 + "\r\n" + Link2 + "\r\n"); // every link still there
    EXPECT_TRUE(controlsBack);
    EXPECT_EQ(Requests(Marketplace::ComplaintPath), 0);
    EXPECT_TRUE(Uploads().isEmpty());
}

TEST_F(RunGuardTest, ALogInThatExpiresDuringTheRunStopsItWithTheRestInTheBox)
{
    std::string log, box;
    RunMainWindow([&] {
        ASSERT_TRUE(Prepare());
        FillInputs();
        ASSERT_TRUE(market.SetScenario(QStringLiteral("login-expires-after"), 1));
        G().Run.Limits().complaintImageWaitMs = 3000;
        MessageBoxUser user;
        PressStart(Link1 + "\r\n" + Link2 + "\r\n" + Link3 + "\r\n");
        log = G().LogEdit.Text();
        box = G().LinkListEdit.Text();
    });
    EXPECT_NE(log.find(Succeeded + "\r\n 第2个链接开始操作 " + Link2), std::string::npos)
        << log;
    EXPECT_TRUE(log.ends_with(" 第2个链接开始操作 " + Link2 +
                              "\r\n  进入投诉网页操作_______________\r\n"
                              "  请先登录淘宝（点“登录淘宝：”登录），然后重新开始工作\r\n" +
                              RunEndLine(1, 0, 0) + "\r\n"))
        << log;
    EXPECT_EQ(CountOf(log, "投诉图片上传完成"), 1); // the log-in page got no upload
    EXPECT_EQ(box, Link2 + "\r\n" + Link3 + "\r\n");
    EXPECT_EQ(Submissions().size(), 1);
}

// A server error may pass: its form is asked for once more before the link is given
// up. Any other failure gives it up at once. Three links in a row stop the run.
class FailedLoadTest : public RunGuardTest, public ::testing::WithParamInterface<int> {};

TEST_P(FailedLoadTest, ComplaintPagesThatDoNotLoadAreGivenUpAndThreeLinksInARowStopTheRun)
{
    const std::string HandedOver = "https://item.example.com/item.htm?id=9900001";
    const int status = GetParam();
    const bool retried = status == 500;
    std::string log, box, told;
    int formLoads = 0;
    RunMainWindow([&] {
        ASSERT_TRUE(Prepare());
        FillInputs();
        G().Run.Limits().loadRetryPauseMs = 300;
        formLoads = -Requests(Marketplace::ComplaintPath);
        ASSERT_TRUE(market.SetScenario(QStringLiteral("page-error"), status));
        MessageBoxUser user;
        // A link handed over while the run goes on (the finder's 加入投诉列表) is not the
        // run's to file, nor to drop.
        QTimer handOver;
        bool handed = false;
        QObject::connect(&handOver, &QTimer::timeout, [&] {
            if (!handed && G().LogEdit.Text().find("第1个链接开始操作") != std::string::npos) {
                G().LinkListEdit.Text(G().LinkListEdit.Text() + HandedOver + "\r\n");
                handed = true;
            }
        });
        handOver.start(20);
        PressStart(Link1 + "\r\n" + Link2 + "\r\n" + Link3 + "\r\n" + Link4 + "\r\n");
        handOver.stop();
        EXPECT_TRUE(handed);
        log = G().LogEdit.Text();
        box = G().LinkListEdit.Text();
        ASSERT_EQ(user.boxes.size(), 1u);
        told = user.boxes[0].text;
        formLoads += Requests(Marketplace::ComplaintPath);
    });
    const std::string reason = "HTTP " + std::to_string(status);
    std::vector<LogPart> parts = {{"history and start", {"正在获取已投诉商品ID列表", "开始工作 共有4个链接要投诉"}}};
    const std::string links[] = {Link1, Link2, Link3};
    for (int i = 0; i < 3; ++i) {
        std::vector<std::string> lines = {" 第" + std::to_string(i + 1) + "个链接开始操作 " + links[i],
                                          "  进入投诉网页操作_______________"};
        if (retried)
            lines.push_back("    网页打开失败，5秒后重试一次：" + reason);
        lines.push_back("    网页打开失败：" + reason);
        lines.push_back(Failed);
        parts.push_back({"link " + std::to_string(i + 1), lines});
    }
    parts.push_back({"stop", {"  连续3个链接的网页都打不开，淘宝网站无法访问，已停止工作；剩下的链接留在列表中"}});
    parts.push_back({"run end", {RunEndLine(0, 3, 0)}});
    EXPECT_TRUE(LogIs(log, parts));
    EXPECT_EQ(box, Link4 + "\r\n" + HandedOver + "\r\n");
    EXPECT_TRUE(told.starts_with("淘宝网站无法访问（" + reason + "）")) << told;
    EXPECT_TRUE(Uploads().isEmpty()); // no link waited for an image
    EXPECT_EQ(formLoads, retried ? 6 : 3);
}

INSTANTIATE_TEST_SUITE_P(Status, FailedLoadTest, ::testing::Values(500, 404),
                         [](const auto& info) { return "HTTP" + std::to_string(info.param); });

// The complaint page sends the browser on to a host whose certificate nobody trusts:
// during a run its warning is refused at once, so the link is given up as a page that
// did not load, with nothing fetched from that host.
TEST_F(RunGuardTest, ACertificateWarningGivesItsLinkUpAtOnce)
{
    LocalHttpServer untrusted(TlsServer(MakeCertificate()));
    ASSERT_TRUE(untrusted.Listen());
    untrusted.Serve("/complaint.htm", LocalHttpServer::Response(200, "<!DOCTYPE html><title>elsewhere</title>"));
    std::string log;
    RunMainWindow([&] {
        ASSERT_TRUE(Prepare());
        FillInputs();
        // A warning left waiting would end as the page wait giving up, not as a failed load.
        G().Run.Limits().pageWaitMs = 20000;
        ASSERT_TRUE(market.SetScenario(QStringLiteral("moved-to"),
                                       QString::fromStdString(untrusted.Url("/complaint.htm", "https"))));
        MessageBoxUser user; // closes any box a failing run leaves open
        PressStart(Link1 + "\r\n");
        log = G().LogEdit.Text();
    });
    const std::vector<std::string> lines = LogLines(log);
    ASSERT_EQ(lines.size(), 7u) << log;
    EXPECT_EQ(lines[2], " 第1个链接开始操作 " + Link1);
    EXPECT_EQ(lines[3], "  进入投诉网页操作_______________");
    const std::string failed = "    网页打开失败：";
    EXPECT_TRUE(lines[4].starts_with(failed) && lines[4].size() > failed.size()) << lines[4];
    EXPECT_EQ(lines[5], Failed);
    EXPECT_EQ(lines[6], RunEndLine(0, 1, 0));
    EXPECT_TRUE(untrusted.requests.empty()) << "nothing was asked of the untrusted host";
    EXPECT_TRUE(Uploads().isEmpty());
}

TEST_F(RunGuardTest, AMarketplaceThatCannotBeReachedFilesNothing)
{
    std::string log, box, told;
    RunMainWindow([&] {
        ASSERT_TRUE(WaitUntil(RestoreFinished, 15000));
        FillInputs();
        WriteProfileString(G().ConfigPath, "hosts", "service", "127.0.0.1:" + std::to_string(ClosedPort()));
        MessageBoxUser user;
        PressStart(Link1 + "\r\n");
        log = G().LogEdit.Text();
        box = G().LinkListEdit.Text();
        ASSERT_EQ(user.boxes.size(), 1u);
        told = user.boxes[0].text;
    });
    const std::vector<std::string> lines = LogLines(log);
    ASSERT_EQ(lines.size(), 3u) << log;
    EXPECT_EQ(lines[0], "正在获取已投诉商品ID列表");
    EXPECT_TRUE(lines[1].starts_with("    网页打开失败：") && lines[1].size() > std::string("    网页打开失败：").size())
        << lines[1];
    EXPECT_EQ(lines[2], "  投诉记录打不开，没有投诉任何链接；请检查网络后重新开始工作");
    EXPECT_TRUE(told.starts_with("投诉记录打不开")) << told;
    EXPECT_EQ(box, Link1 + "\r\n");
}

TEST_F(RunGuardTest, LeavePagePromptsDoNotHoldTheRunOnTheOldPage)
{
    std::string log;
    std::size_t promptsShown = 0;
    RunMainWindow([&] {
        ASSERT_TRUE(Prepare());
        FillInputs();
        ASSERT_TRUE(market.SetScenario(QStringLiteral("leave-prompt")));
        MessageBoxUser user; // answers a prompt that wrongly shows, so a failure cannot hang the run
        PressStart(Link1 + "\r\n" + Link2 + "\r\n");
        log = G().LogEdit.Text();
        promptsShown = user.boxes.size();
    });
    EXPECT_EQ(promptsShown, 0u) << "the run answers leave-page prompts itself";
    EXPECT_EQ(CountOf(log, Succeeded + "\r\n"), 2) << log;
    ASSERT_EQ(Submissions().size(), 2);
    EXPECT_EQ(Submissions()[1].toObject()[QStringLiteral("fields")].toObject()[QStringLiteral("toMemberItemUrl")]
                  .toString()
                  .toStdString(),
              Link2);
}

} // namespace
