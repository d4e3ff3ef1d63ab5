// A long run meets a marketplace that fails now and then, in the real main window
// against the sandbox marketplace: each link is judged on its own pages whatever the
// link before it left on the screen; a log-in that lapses part-way stops the run; an
// upload that never answers is sent once more.
#include <QFileInfo>

#include "base/ProfileFile.h"
#include "run/ComplaintForm.h"
#include "support/RunWindow.h"

namespace {

std::string Link(int n)
{
    return "https://item.example.com/item.htm?id=93000" + std::to_string(n);
}

std::vector<std::string> Started(int n)
{
    return {" 第" + std::to_string(n) + "个链接开始操作 " + Link(n), "  进入投诉网页操作_______________"};
}

std::vector<std::string> Joined(std::vector<std::string> lines, const std::vector<std::string>& more)
{
    lines.insert(lines.end(), more.begin(), more.end());
    return lines;
}

const std::string ImageSent = "    投诉图片上传完成，准备提交进入下一页";
const std::string UploadsSent = "    操作完毕等着上传";

std::vector<std::string> Filed(int n)
{
    return Joined(Started(n), {ImageSent, UploadsSent, Succeeded});
}

std::vector<std::vector<std::string>> ReportRows()
{
    auto records = ParseCsv(ReadFileBytes(NewestReport(ProgramDataDirectory())));
    if (!records.empty())
        records.erase(records.begin());
    return records;
}

class PagesTest : public RunWindowTest {
protected:
    // The pace of the next run, as cfg.ini chooses it.
    void Pace(const char* pace) { ASSERT_TRUE(WriteProfileString(G().ConfigPath, "run", "pacing", pace)); }
};

class FailingStepsTest : public PagesTest, public ::testing::WithParamInterface<const char*> {};

// Link 2's form fails twice (the first try and the one after the pause), link 4's
// second step fails, link 6's submission fails: each later link is still filed on its
// own pages, and nothing is submitted twice.
TEST_P(FailingStepsTest, EveryOtherLinkIsFiledWhenOneFailsAtEachStep)
{
    std::string log, box;
    RunMainWindow([&] {
        ASSERT_TRUE(Prepare());
        FillInputs();
        G().Run.Limits().loadRetryPauseMs = 300;
        G().Run.Limits().complaintImageWaitMs = 15000;
        G().Run.Limits().proofUploadWaitMs = 15000;
        Pace(GetParam());
        ASSERT_TRUE(market.SetScenario(QStringLiteral("fail-pages"),
                                       QJsonObject{{QStringLiteral("form"), QJsonArray{2, 3}},
                                                   {QStringLiteral("step2"), QJsonArray{3}},
                                                   {QStringLiteral("submit"), QJsonArray{4}}}));
        std::string links;
        for (int n = 1; n <= 7; ++n)
            links += Link(n) + "\r\n";
        PressStart(links);
        log = G().LogEdit.Text();
        box = G().LinkListEdit.Text();
    });
    const std::string failed500 = "    网页打开失败：HTTP 500";
    EXPECT_TRUE(LogIs(log, {{"history and start", {"正在获取已投诉商品ID列表", "开始工作 共有7个链接要投诉"}},
                            {"link 1", Filed(1)},
                            {"link 2: its form fails twice",
                             Joined(Started(2), {"    网页打开失败，5秒后重试一次：HTTP 500", failed500, Failed})},
                            {"link 3", Filed(3)},
                            {"link 4: its second step fails", Joined(Started(4), {ImageSent, failed500, Failed})},
                            {"link 5", Filed(5)},
                            {"link 6: its submission fails",
                             Joined(Started(6), {ImageSent, UploadsSent, failed500, Failed})},
                            {"link 7", Filed(7)},
                            {"run end", {RunEndLine(4, 3, 0)}}}));
    std::vector<std::string> submitted;
    for (const QJsonValue& submission : Submissions()) {
        EXPECT_TRUE(submission[QStringLiteral("success")].toBool());
        EXPECT_EQ(submission[QStringLiteral("fields")][QStringLiteral("highlights")].toArray().size(), 1);
        submitted.push_back(FromQt(submission[QStringLiteral("fields")][QStringLiteral("toMemberItemUrl")].toString()));
    }
    EXPECT_EQ(submitted, (std::vector<std::string>{Link(1), Link(3), Link(5), Link(7)}));
    EXPECT_EQ(box, Lines({Link(1), Link(2), Link(3), Link(4), Link(5), Link(6), Link(7)}));
}

INSTANTIATE_TEST_SUITE_P(Pace, FailingStepsTest, ::testing::Values("default", "fast"),
                         [](const auto& info) { return std::string(info.param); });

// Once link 1 is filed the log-in lapses at one point of link 2: the run stops as it
// does when a link's form asks to log in.
class LogInLapseTest : public PagesTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(LogInLapseTest, ALogInThatLapsesPartWayStopsTheRunWithTheRestInTheBox)
{
    const std::string point = GetParam();
    std::string log, box;
    std::size_t boxes = 0;
    RunMainWindow([&] {
        ASSERT_TRUE(Prepare());
        FillInputs();
        Pace("fast");
        G().Run.Limits().complaintImageWaitMs = 15000;
        G().Run.Limits().proofUploadWaitMs = 15000;
        ASSERT_TRUE(market.SetScenario(QStringLiteral("login-lapses-at"), QString::fromStdString(point)));
        MessageBoxUser user;
        PressStart(Lines({Link(1), Link(2), Link(3)}));
        log = G().LogEdit.Text();
        box = G().LinkListEdit.Text();
        boxes = user.boxes.size();
    });
    // The upload lapses after its click has returned.
    std::vector<std::string> link2 = Joined(Started(2), {ImageSent});
    if (point == "submit")
        link2.push_back(UploadsSent);
    link2.push_back(LogInFirstLine);
    EXPECT_TRUE(LogIs(log, {{"history and start", {"正在获取已投诉商品ID列表", "开始工作 共有3个链接要投诉"}},
                            {"link 1", Filed(1)},
                            {"link 2", link2},
                            {"run end", {RunEndLine(1, 0, 0)}}}));
    EXPECT_EQ(box, Lines({Link(2), Link(3)}));
    EXPECT_EQ(boxes, 1u);
    EXPECT_EQ(Submissions().size(), 1);
    const auto rows = ReportRows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1][1], Link(2));
    EXPECT_EQ(rows[1][3], ResultStopped);
    EXPECT_EQ(rows[1][4], "需要登录");
}

INSTANTIATE_TEST_SUITE_P(Point, LogInLapseTest, ::testing::Values("upload", "step2", "submit"),
                         [](const auto& info) { return std::string(info.param); });

// The n-th upload never answers: after the stall time its file goes once more, and the
// link is filed with the right bytes.
class StalledUploadTest : public PagesTest, public ::testing::WithParamInterface<int> {};

TEST_P(StalledUploadTest, AnUploadThatNeverAnswersIsSentOnceMore)
{
    const int stalled = GetParam(); // 1: the complaint image, 2: the set image
    std::string log;
    QString complaint, set;
    RunMainWindow([&] {
        ASSERT_TRUE(Prepare());
        FillInputs();
        Pace("fast");
        complaint = ToQt(G().Images.ComplaintImagePath);
        set = ToQt(G().Images.SetImagePaths[0]);
        G().Run.Limits().uploadStallMs = 10000; // 5 s at the fast pace: no busy machine takes that long
        G().Run.Limits().complaintImageWaitMs = 30000;
        G().Run.Limits().proofUploadWaitMs = 30000;
        ASSERT_TRUE(market.SetScenario(QStringLiteral("upload-stall"), stalled));
        PressStart(Link(1) + "\r\n");
        log = G().LogEdit.Text();
    });
    const std::string resent = "    图片上传没有反应，重新上传：" + FromQt(QFileInfo(stalled == 1 ? complaint : set).fileName());
    std::vector<std::string> lines = Started(1);
    if (stalled == 1)
        lines.insert(lines.end(), {ImageSent, resent, UploadsSent});
    else
        lines.insert(lines.end(), {ImageSent, UploadsSent, resent});
    lines.push_back(Succeeded);
    EXPECT_TRUE(LogIs(log, {{"history and start", {"正在获取已投诉商品ID列表", "开始工作 共有1个链接要投诉"}},
                            {"link 1", lines},
                            {"run end", {RunEndLine(1, 0, 0)}}}));
    const QJsonArray uploads = Uploads(); // the stalled one never arrived
    ASSERT_EQ(uploads.size(), 2);
    EXPECT_EQ(market.UploadBytes(uploads[0][QStringLiteral("n")].toInt()), ReadFileBytes(complaint));
    EXPECT_EQ(market.UploadBytes(uploads[1][QStringLiteral("n")].toInt()), ReadFileBytes(set));
    ASSERT_EQ(Submissions().size(), 1);
    EXPECT_TRUE(Submissions()[0][QStringLiteral("success")].toBool());
}

INSTANTIATE_TEST_SUITE_P(Upload, StalledUploadTest, ::testing::Values(1, 2),
                         [](const auto& info) { return info.param == 1 ? "ComplaintImage" : "SetImage"; });

} // namespace
