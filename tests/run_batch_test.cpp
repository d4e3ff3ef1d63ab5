// A whole run from the start button, in the real main window against the sandbox
// marketplace: the history filter, the rewritten box, the log, and what reached the
// marketplace (every upload byte for byte in its queue, the fields as typed).
#include <QFileInfo>
#include <algorithm>
#include <tuple>

#include "base/ProfileFile.h"
#include "support/RunWindow.h"

namespace {

const std::string Accepted = "https://item.example.com/item.htm?id=900001";
const std::string Refused = "https://item.example.com/item.htm?id=900002&submit-fails";
const std::string Padded = "https://item.example.com/item.htm?id=900003  "; // trailing blanks, as typed
const std::string MyLink = "https://item.example.com/mine.htm?id=77&from=\"店\"";
const std::string Message = "此图为本店原创 </script> \"引号\" \\ 'x' 😀";

std::vector<std::string> LinkLines(const std::string& result)
{
    std::vector<std::string> lines = {"  进入投诉网页操作_______________", "    投诉图片上传完成，准备提交进入下一页",
                                      "    操作完毕等着上传"};
    // A refusal is logged with the page's own words before the result line.
    if (result == Failed)
        lines.push_back("    页面提示：提交失败：该商品已有投诉在处理中");
    lines.push_back(result);
    return lines;
}

// The same batch at either pace (the fast one changes only how long the steps take)
// and on every shape of complaint form the marketplace may write: elements found by
// name or by id, attributes in any order, step buttons whose ids change at each load.
class RunBatchTest : public RunWindowTest,
                     public ::testing::WithParamInterface<std::tuple<const char*, const char*>> {};

TEST_P(RunBatchTest, BatchFiltersTheHistoryAndFilesEachRemainingLinkWithItsImages)
{
    const auto [pace, variant] = GetParam();
    G().Run.Limits().complaintImageWaitMs = 15000; // a wait that never ends fails the test in seconds
    G().Run.Limits().proofUploadWaitMs = 15000;
    ASSERT_TRUE(market.SetScenario(QStringLiteral("form-variant"), QString::fromLatin1(variant)));
    // The pace as the settings file chooses it (section "run", key "pacing").
    if (*pace != '\0') {
        ASSERT_TRUE(WriteProfileString(G().ConfigPath, "run", "pacing", pace));
    }
    const Pacing pacing = ProgramSettings(G().ConfigPath).RunPacing();
    EXPECT_EQ(pacing, std::string(pace) == "fast" ? Pacing::Fast : Pacing::Default);
    G().Run.SetPacing(pacing);
    const QString complaint = Picture(QStringLiteral("complaint.png"), Qt::red);
    const QString set1 = Picture(QStringLiteral("set1.png"), Qt::green);
    const QString set3 = Picture(QStringLiteral("套图 三.png"), Qt::blue); // blank and CJK in the path
    const QString other = Picture(QStringLiteral("other.png"), Qt::yellow);
    ASSERT_TRUE(market.SetHistory({QStringLiteral("商品编号:123456 2012-05-01 10:12 图片盗用 处理完毕"),
                                   QStringLiteral("商品编号:35012345678 2024-06-18 21:40 图片盗用 处理中")}));

    std::string log, box;
    RunWatch watch;
    RunMainWindow([&] {
        ASSERT_TRUE(Prepare());
        Globals& g = G();
        g.Images.ComplaintImagePath = FromQt(complaint);
        g.Images.SetImagePaths = {FromQt(set1), "", FromQt(set3), "", ""};
        g.Images.OtherProofPaths = {FromQt(other), "", "", "", ""};
        g.MyLinkEdit.Text(MyLink);
        g.MessageEdit.Text(Message);
        PressStart(Accepted + "\r\n\r\n123456\r\n  　 \r\n" + Refused +
                   "\r\nhttps://item.taobao.com/item.htm?spm=a1&id=35012345678\r\n" + Padded);
        log = g.LogEdit.Text();
        box = g.LinkListEdit.Text();

        // The run is over and has given the window back.
        EXPECT_FALSE(G().Run.Active());
        EXPECT_FALSE(DismissingPopups(G().MainBrowser));
        for (WindowBase* control : std::initializer_list<WindowBase*>{
                 &g.StartButton, &g.LoginLink, &g.ComplaintImageLink, &g.SetImagesLink, &g.OtherProofsLink})
            EXPECT_TRUE(control->GetHandle()->isEnabled());
        EXPECT_TRUE(g.Run.Uploads.PendingUploadPath.empty());
        EXPECT_EQ(g.Run.Uploads.UploadTimer.TimerId(), 0u);
        EXPECT_TRUE(g.Run.Uploads.UploadTimer.HasCallback());
    });

    std::vector<std::string> expected = {
        "正在获取已投诉商品ID列表",
        "商品已投诉 删除 （123456）",
        "商品已投诉 删除 （https://item.taobao.com/item.htm?spm=a1&id=35012345678）", // by its item number, of 2024
        "开始工作 共有3个链接要投诉",
    };
    const struct {
        const std::string& link;
        const std::string& result;
    } worked[] = {{Accepted, Succeeded}, {Refused, Failed}, {Padded, Succeeded}};
    std::vector<LogPart> parts = {{"history and start", expected}};
    for (int i = 0; i < 3; ++i) {
        std::vector<std::string> lines = {" 第" + std::to_string(i + 1) + "个链接开始操作 " + worked[i].link};
        for (const std::string& line : LinkLines(worked[i].result))
            lines.push_back(line);
        parts.push_back({"link " + std::to_string(i + 1), lines});
    }
    parts.push_back({"run end", {RunEndLine(2, 1, 2)}});
    EXPECT_TRUE(LogIs(log, parts));
    EXPECT_EQ(box, Accepted + "\r\n" + Refused + "\r\n" + Padded + "\r\n");
    EXPECT_GT(watch.samples, 0);
    EXPECT_EQ(watch.enabledControls, 0);
    EXPECT_EQ(watch.popupsLetThrough, 0);

    // Per link: the complaint image, set slots 1 and 3 (in the queue's items 1 and 2),
    // the other proof; one file per click, each byte for byte.
    const QJsonArray uploads = Uploads();
    ASSERT_EQ(uploads.size(), 12);
    const struct {
        const char* queue;
        int slot;
        const QString& file;
    } perLink[] = {{"Complain", 1, complaint}, {"Highlights", 1, set1}, {"Highlights", 2, set3}, {"Other", 1, other}};
    for (int n = 1; n <= 12; ++n) {
        const QJsonObject upload = uploads[n - 1].toObject();
        const auto& want = perLink[(n - 1) % 4];
        EXPECT_EQ(upload[QStringLiteral("queue")].toString(), QLatin1String(want.queue)) << n;
        EXPECT_EQ(upload[QStringLiteral("slot")].toInt(), want.slot) << n;
        EXPECT_EQ(upload[QStringLiteral("name")].toString(), QFileInfo(want.file).fileName()) << n;
        EXPECT_TRUE(upload[QStringLiteral("accepted")].toBool()) << n;
        EXPECT_EQ(market.UploadBytes(n), ReadFileBytes(want.file)) << n;
    }

    const QJsonArray submissions = Submissions();
    ASSERT_EQ(submissions.size(), 3);
    for (int i = 0; i < 3; ++i) {
        const QJsonObject submission = submissions[i].toObject();
        const QJsonObject fields = submission[QStringLiteral("fields")].toObject();
        EXPECT_EQ(submission[QStringLiteral("success")].toBool(), worked[i].result == Succeeded) << i;
        EXPECT_EQ(FromQt(fields[QStringLiteral("toMemberItemUrl")].toString()), worked[i].link) << i;
        EXPECT_EQ(FromQt(fields[QStringLiteral("memberItemUrl")].toString()), MyLink) << i;
        EXPECT_EQ(FromQt(fields[QStringLiteral("note")].toString()), Message) << i;
        EXPECT_EQ(fields[QStringLiteral("highlights")].toArray().size(), 2) << i;
        EXPECT_EQ(fields[QStringLiteral("others")].toArray().size(), 1) << i;
    }
    G().Run.SetPacing(Pacing::Default);
}

INSTANTIATE_TEST_SUITE_P(PaceAndForm, RunBatchTest,
                         ::testing::Combine(::testing::Values("", "fast"),
                                            ::testing::Values("plain", "by-name", "reordered", "suffix")),
                         [](const auto& info) {
                             const char* pace = std::get<0>(info.param);
                             std::string name = std::string(*pace ? pace : "default") + "_" + std::get<1>(info.param);
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

} // namespace
