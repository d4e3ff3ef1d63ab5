// The run when the page does not cooperate: images it never accepts (each wait gives
// the link up at its limit and the next link runs), a chooser with nothing pending
// (it goes to the user), and boxes the pages raise while a run lasts.
#include "toolkit/MessageBox.h"
#include "support/RunWindow.h"

namespace {

std::vector<std::string> Start(int i, const std::string& link)
{
    return {" 第" + std::to_string(i) + "个链接开始操作 " + link, "  进入投诉网页操作_______________",
            "    投诉图片上传完成，准备提交进入下一页"};
}

TEST_F(RunWindowTest, ImagesThePageNeverAcceptsGiveTheirLinkUpAndTheNextLinkRuns)
{
    G().Run.Limits() = {3000, 4000};
    const QString good = Picture(QStringLiteral("good.png"), Qt::red);
    const QString set1 = Picture(QStringLiteral("set1.png"), Qt::green);
    const QString set2 = Picture(QStringLiteral("set2.png"), Qt::blue);
    const QString huge = Oversize(QStringLiteral("huge.png"));
    const std::string links[] = {"https://item.example.com/item.htm?id=1", "https://item.example.com/item.htm?id=2",
                                 "https://item.example.com/item.htm?id=3"};

    std::string log;
    int dialogsHandled = 0;
    RunMainWindow([&] {
        ASSERT_TRUE(Prepare());
        Globals& g = G();
        g.Images.ComplaintImagePath = FromQt(huge); // link 1: the complaint image is refused
        g.Images.SetImagePaths = {FromQt(set1), "", "", "", ""};
        g.MyLinkEdit.Text("https://item.example.com/mine.htm?id=9");

        // Changes between links apply to the next link: the images are read at their upload.
        std::unique_ptr<FileDialogUser> user;
        LogWatch watch;
        watch.OnFirst("    投诉图片3秒内没有上传成功，放弃这个链接", [&] {
            g.Images.ComplaintImagePath = FromQt(good);
            g.Images.SetImagePaths = {FromQt(set1), FromQt(huge), "", "", ""}; // link 2: one set image refused
        });
        watch.OnFirst("    证明图片4秒内没有全部上传成功，放弃这个链接", [&] {
            // Link 3: no complaint image; the user picks it in the real file dialog.
            g.Images.ComplaintImagePath.clear();
            g.Images.SetImagePaths = {FromQt(set1), FromQt(set2), "", "", ""};
            user = std::make_unique<FileDialogUser>(good);
        });
        PressStart(links[0] + "\r\n" + links[1] + "\r\n" + links[2]);
        log = g.LogEdit.Text();
        dialogsHandled = user ? static_cast<int>(user->dialogs.size()) : 0;
        EXPECT_TRUE(g.Run.Uploads.PendingUploadPath.empty());
        EXPECT_EQ(g.Run.Uploads.UploadTimer.TimerId(), 0u);
    });

    const auto link = [](int i, const std::string& address, const std::vector<std::string>& end) {
        std::vector<std::string> lines = Start(i, address);
        lines.insert(lines.end(), end.begin(), end.end());
        return LogPart{"link " + std::to_string(i), lines};
    };
    EXPECT_TRUE(LogIs(log, {{"history and start", {"正在获取已投诉商品ID列表", "开始工作 共有3个链接要投诉"}},
                            link(1, links[0], {"    投诉图片3秒内没有上传成功，放弃这个链接", Failed}),
                            link(2, links[1],
                                 {"    操作完毕等着上传", "    证明图片4秒内没有全部上传成功，放弃这个链接", Failed}),
                            link(3, links[2], {"    操作完毕等着上传", Succeeded}),
                            {"run end", {RunEndLine(1, 2, 0)}}}));
    EXPECT_EQ(dialogsHandled, 1);

    const QJsonArray uploads = Uploads();
    ASSERT_EQ(uploads.size(), 7);
    const struct {
        const char* queue;
        const QString& file;
        bool accepted;
    } want[] = {{"Complain", huge, false},                                                  // link 1
                {"Complain", good, true},  {"Highlights", set1, true}, {"Highlights", huge, false}, // link 2
                {"Complain", good, true},  {"Highlights", set1, true}, {"Highlights", set2, true}}; // link 3
    for (int n = 1; n <= 7; ++n) {
        const QJsonObject upload = uploads[n - 1].toObject();
        EXPECT_EQ(upload[QStringLiteral("queue")].toString(), QLatin1String(want[n - 1].queue)) << n;
        EXPECT_EQ(upload[QStringLiteral("accepted")].toBool(), want[n - 1].accepted) << n;
        EXPECT_EQ(market.UploadBytes(n), ReadFileBytes(want[n - 1].file)) << n;
    }
    const QJsonArray submissions = Submissions();
    ASSERT_EQ(submissions.size(), 1); // only the last link got as far
    EXPECT_EQ(submissions[0].toObject()[QStringLiteral("fields")].toObject()[QStringLiteral("toMemberItemUrl")].toString(),
              QString::fromStdString(links[2]));
}

// A program box that is open (still or already) and visible.
bool ProgramBoxOpen()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w);
            box && box->isVisible() && box->objectName() == QLatin1String("programMessageBox"))
            return true;
    return false;
}

TEST_F(RunWindowTest, PageBoxesAreClosedDuringARunOnlyAndTheProgramsOwnBoxIsLeftAlone)
{
    G().Run.Limits() = {20000, 20000};
    const QString good = Picture(QStringLiteral("good.png"), Qt::red);
    std::string log;
    std::size_t pageBoxes = 0, programBoxes = 0;
    bool pageBoxReturned = false, ownBoxStayed = false;
    std::string boxAfterRun;
    RunMainWindow([&] {
        ASSERT_TRUE(Prepare());
        Globals& g = G();
        g.Images.ComplaintImagePath = FromQt(good);
        g.MyLinkEdit.Text("https://item.example.com/mine.htm?id=9");
        ASSERT_TRUE(market.SetScenario(QStringLiteral("alert-during-load"), QStringLiteral("沙盒提示")));

        {
            // Any page box that shows is counted and closed, so a failure cannot hang the run.
            MessageBoxUser pageUser;
            pageUser.handles = [](const MessageBoxUser::Box& box) { return !box.programs; };
            // Mid-run the program shows a box of its own. While it is open the page raises
            // one, which closes at once; the program's box stays until it is answered.
            MessageBoxUser programUser;
            programUser.handles = [](const MessageBoxUser::Box& box) { return box.programs; };
            programUser.onBox = [&](const MessageBoxUser::Box&) {
                pageBoxReturned = Eval(G().MainBrowser, "alert('页面自己的提示'); return true;").toBool();
                ownBoxStayed = ProgramBoxOpen();
            };
            LogWatch watch;
            watch.OnFirst("    投诉图片上传完成，准备提交进入下一页",
                          [] { ShowMessage("程序自己的提示", MessageButtons::Ok, "信息", G().MainWindowHandle); });
            PressStart("https://item.example.com/item.htm?id=5");
            log = g.LogEdit.Text();
            pageBoxes = pageUser.boxes.size();
            programBoxes = programUser.boxes.size();
        } // the users of the run's boxes go, so none of them takes the box that follows

        // Between runs the page's boxes show again.
        MessageBoxUser afterRun;
        g.MainBrowser.Navigate(market.Url(Marketplace::ComplaintPath));
        ASSERT_TRUE(afterRun.WaitForBoxes(1));
        boxAfterRun = afterRun.boxes[0].text;
    });

    EXPECT_TRUE(log.ends_with(Lines({"    操作完毕等着上传", Succeeded, RunEndLine(1, 0, 0)}))) << log;
    EXPECT_EQ(pageBoxes, 0u);
    EXPECT_EQ(programBoxes, 1u);
    EXPECT_TRUE(pageBoxReturned);
    EXPECT_TRUE(ownBoxStayed);
    EXPECT_NE(boxAfterRun.find("沙盒提示"), std::string::npos) << boxAfterRun;
    EXPECT_EQ(Submissions().size(), 1);
}

} // namespace
