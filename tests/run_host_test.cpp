// The complaint run on its own: a small host of the test's own instead of the main
// window, a run control with short limits, the real browser and sandbox marketplace.
#include <QImage>
#include <QJsonArray>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "base/TextCodec.h"
#include "browser/BrowserView.h"
#include "browser/PageDriver.h"
#include "run/ComplaintForm.h"
#include "run/PopupDismisser.h"
#include "run/RunControl.h"
#include "run/RunController.h"
#include "run/RunHost.h"
#include "support/BrowserTesting.h"
#include "support/Marketplace.h"
#include "support/TestSupport.h"

// Registering the environment during static initialisation makes gtest call its set-up once before
// any test in this file and its tear-down after all of them; the returned pointer is kept only so
// the call runs.
static auto* const environment = ::testing::AddGlobalTestEnvironment(new BrowserTestEnvironment);

namespace {

// Puts each log line on its own line, ending with "\n", so a failed expectation prints the whole
// log; an empty log gives an empty string.
std::string Joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

// Stands in for the main window as the run's host and keeps what the run sends in public fields
// for the tests to read. `links` is the box text that the run reads and rewrites. `WindowGone`
// always reports that the window is still there.
class TestHostWindow : public RunHost {
public:
    explicit TestHostWindow(const Marketplace& market) : market_(market) {}

    std::string LinkListText() const override { return links; }
    void SetLinkListText(const std::string& text) override { links = text; }
    UserInputs Inputs() const override { return inputs; }
    // The line is stored before `onLog` runs, so a callback already finds it in `log`. The
    // callback is called synchronously, which lets a test act in the middle of a run, for example
    // by asking it to stop.
    void Log(const std::string& line) override
    {
        log.push_back(line);
        if (qEnvironmentVariableIsSet("RUN_HOST_TRACE"))
            fprintf(stderr, "LOG %s\n", line.c_str());
        if (onLog)
            onLog(line);
    }
    void Tell(const std::string& text) override { told.push_back(text); }
    // Keeps every call in order, so a whole run is expected to leave exactly {false, true}.
    void EnableControls(bool enabled) override { controlStates.push_back(enabled); }
    BrowserView& Browser() override { return browser; }
    std::string ServiceUrl(const std::string& path) const override { return market_.Url(path); }
    bool WindowGone() const override { return false; }

    std::string links;
    UserInputs inputs;
    std::vector<std::string> log;
    std::vector<std::string> told;
    std::vector<bool> controlStates;
    std::function<void(const std::string&)> onLog;
    BrowserView browser;

private:
    // Held by reference, so the host must not outlive the marketplace. In the fixture, `market` is
    // declared before `host`, so it is built first and destroyed last.
    const Marketplace& market_;
};

class RunHostTest : public ::testing::Test {
protected:
    // The profile folder is set before the browser is created, and the log-in happens before any
    // run. The limits are kept short, so a wait that fails ends the test within seconds rather
    // than hanging it.
    void SetUp() override
    {
        ASSERT_TRUE(market.Started());
        ASSERT_TRUE(dir.isValid());
        BrowserView::SetProfileDirectory(dir.filePath(QStringLiteral("profile")));
        ASSERT_TRUE(host.browser.Create(TestHost(), 325, 8, 480, 500));
        ASSERT_TRUE(LogIn(host.browser, market));
        control.Limits() = {3000, 3000, 15000, 15000, 1500, 5000};
        host.inputs.complaintImage = Picture("complaint.png", Qt::red);
        // Five set-image slots, with only the first one filled.
        host.inputs.setImages = {Picture("set.png", Qt::green), "", "", "", ""};
        host.inputs.myLink = "https://item.example.com/mine.htm?id=1";
        host.inputs.message = "原创图片";
    }
    void TearDown() override { host.browser.CloseView(); }

    // Writes a 24×24 PNG of one colour into the test's temporary folder and returns its path as a
    // std::string for the host inputs.
    std::string Picture(const char* name, QColor colour)
    {
        QImage image(24, 24, QImage::Format_RGB32);
        image.fill(colour);
        const QString path = dir.filePath(QString::fromUtf8(name));
        image.save(path, "PNG");
        return FromQt(path);
    }

    Marketplace market;
    QTemporaryDir dir;
    TestHostWindow host{market};
    RunControl control;
};

// Expects one link to end with the success line as the last log line, the controls to be taken
// once and given back once, popup dismissal to be off afterwards, and one submission at the
// marketplace.
TEST_F(RunHostTest, ALinkIsFiledThroughTheHostAlone)
{
    host.links = "https://item.example.com/item.htm?id=5\r\n";
    RunComplaints(host, control);
    ASSERT_FALSE(host.log.empty());
    EXPECT_EQ(host.log.back(), "成功了------------------------------------------------") << Joined(host.log);
    EXPECT_EQ(host.controlStates, (std::vector<bool>{false, true}));
    EXPECT_FALSE(control.Active());
    EXPECT_FALSE(DismissingPopups(host.browser));
    EXPECT_EQ(market.State()[QStringLiteral("submissions")].toArray().size(), 1);
}

// The stop is asked for right after the uploads finish but before the submit. The run should keep
// both links, clear the pending upload and submit nothing. A second run on the same control must
// then work normally, so the stop request does not carry over.
TEST_F(RunHostTest, AStopRequestEndsTheRunAtItsNextWaitAndGivesTheControlsBack)
{
    host.links = "https://item.example.com/item.htm?id=5\r\nhttps://item.example.com/item.htm?id=6\r\n";
    host.onLog = [this](const std::string& line) {
        if (line == "    投诉图片上传完成，准备提交进入下一页")
            control.RequestStop();
    };
    RunComplaints(host, control);
    // Both links stay: the stopped one first.
    ASSERT_GE(host.log.size(), 2u);
    EXPECT_EQ(host.log[host.log.size() - 2], "    投诉图片上传完成，准备提交进入下一页");
    EXPECT_EQ(host.log.back(), "----已停止，剩余2个链接留在列表中");
    EXPECT_EQ(host.links, "https://item.example.com/item.htm?id=5\r\nhttps://item.example.com/item.htm?id=6\r\n");
    EXPECT_EQ(host.controlStates, (std::vector<bool>{false, true}));
    EXPECT_FALSE(control.Active());
    EXPECT_TRUE(control.Uploads.PendingUploadPath.empty());
    EXPECT_TRUE(market.State()[QStringLiteral("submissions")].toArray().isEmpty());

    // The next run starts afresh.
    host.onLog = {};
    host.links = "https://item.example.com/item.htm?id=7\r\n";
    RunComplaints(host, control);
    EXPECT_EQ(host.log.back(), "成功了------------------------------------------------");
}

// Calls the form directly instead of through RunComplaints, so the test attaches the page driver
// and the upload watcher itself.
TEST_F(RunHostTest, EachLinkSaysWhatBecameOfIt)
{
    PageDriver driver;
    driver.AttachToWindow(host.browser.GetHandle());
    control.Uploads.Attach(host.browser.Page(), control.Limits().chooserWaitMs); // as a run does
    ComplaintForm form(host, control, driver);
    EXPECT_EQ(form.ComplainOneLink("https://item.example.com/item.htm?id=8").outcome,
              ComplaintOutcome::Accepted);

    EXPECT_EQ(form.ComplainOneLink("https://item.example.com/item.htm?id=submit-fails").outcome,
              ComplaintOutcome::NotAccepted);

    // The marketplace takes no picture of 5 MB or more.
    QByteArray big("\x89PNG\r\n\x1a\n", 8);
    // 8 signature bytes + 5,242,880 + 4,096 = 5,246,984 bytes, which is just over 5 MB. The upload
    // never completes, so the proof wait gives up and logs that just before the result line.
    big.append(QByteArray(5 * 1024 * 1024 + 4096, 'x'));
    WriteFileBytes(dir.filePath(QStringLiteral("big.png")), big);
    host.inputs.setImages = {FromQt(dir.filePath(QStringLiteral("big.png"))), "", "", "", ""};
    EXPECT_EQ(form.ComplainOneLink("https://item.example.com/item.htm?id=10").outcome,
              ComplaintOutcome::ProofLimit);
    EXPECT_EQ(host.log[host.log.size() - 2], "    证明图片3秒内没有全部上传成功，放弃这个链接");

    // In this scenario the marketplace refuses the complaint image, so the complaint-image wait
    // runs out instead.
    ASSERT_TRUE(market.SetScenario(QStringLiteral("upload-rejected")));
    EXPECT_EQ(form.ComplainOneLink("https://item.example.com/item.htm?id=9").outcome,
              ComplaintOutcome::ComplaintImageLimit);
    EXPECT_EQ(host.log.back(), "未成功------------------------------------------------");
    EXPECT_EQ(host.log[host.log.size() - 2], "    投诉图片3秒内没有上传成功，放弃这个链接");
}

} // namespace
