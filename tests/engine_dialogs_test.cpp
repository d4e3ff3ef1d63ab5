// Ending the program while the page shows one of its dialogs: a script box between
// runs, or the real file chooser (opened by the user's click on an upload button, or
// by a run whose link has no complaint image). Whether by the close box or by SIGTERM,
// the dialog goes, the window ends with 0, the settings are saved and the log-in
// reaches the disk.
#include <csignal>
#include <unistd.h>

#include "base/ProfileFile.h"
#include "browser/PageDriver.h"
#include "shell/TerminationRequests.h"
#include "support/RunWindow.h"

namespace {

enum class Ending { CloseBox, Signal };

const char* NameOf(Ending ending)
{
    return ending == Ending::CloseBox ? "close box" : "SIGTERM";
}

// Ends the program the given way (while one of its dialogs is open).
void End(Ending ending)
{
    if (ending == Ending::Signal)
        ::kill(::getpid(), SIGTERM);
    else if (QWidget* window = G().MainWindowHandle)
        window->close(); // what the close box asks for
}

class EngineDialogs : public RunWindowTest, public ::testing::WithParamInterface<Ending> {
protected:
    void SetUp() override
    {
        RunWindowTest::SetUp();
        WatchTerminationRequests(); // the program's own handling of SIGTERM, in this process
    }

    // Runs the window, logs in, types a link of the user's own and runs body; then
    // checks what every ending must leave behind.
    void EndWhile(const std::function<void()>& body)
    {
        QPointer<BrowserPage> page;
        const int result = RunMainWindow([&] {
            ASSERT_TRUE(Prepare());
            G().MyLinkEdit.Text("https://item.example.com/mine.htm?id=5");
            page = G().MainBrowser.Page();
            body();
        });
        EXPECT_EQ(result, 0) << NameOf(GetParam());
        EXPECT_TRUE(page.isNull()); // deleted, once its dialog had ended
        EXPECT_TRUE(QuitRequested());
        for (QWidget* w : QApplication::topLevelWidgets())
            EXPECT_FALSE(qobject_cast<QDialog*>(w) && w->isVisible()) << FromQt(w->windowTitle());
        EXPECT_EQ(ReadProfileString(G().ConfigPath, "peiz", "my_line"), "https://item.example.com/mine.htm?id=5");
        // The browser profile let go of its files: the log-in is on disk for the next start.
        EXPECT_TRUE(WaitUntil([&] {
            return ReadFileBytes(dir.filePath(QStringLiteral("profile/Cookies"))).contains("sandbox_login");
        }, 60000));
    }
};

TEST_P(EngineDialogs, ScriptBoxBetweenRuns)
{
    bool shown = false;
    EndWhile([&] {
        ASSERT_TRUE(market.SetScenario(QStringLiteral("alert-during-load"), QStringLiteral("沙盒提示")));
        // Nobody answers the box: the end comes while it is open.
        MessageBoxUser user({MessageBoxUser::Leave});
        user.onBox = [this](const MessageBoxUser::Box&) { End(GetParam()); };
        // The complaint page again, as after a run: it raises its alert while it loads.
        G().MainBrowser.Navigate(market.Url(Marketplace::ComplaintPath));
        ASSERT_TRUE(user.WaitForBoxes(1, 60000));
        shown = true;
    });
    EXPECT_TRUE(shown);
}

TEST_P(EngineDialogs, FileChooserTheUserOpened)
{
    bool shown = false;
    EndWhile([&] {
        PageDriver driver;
        ASSERT_TRUE(driver.AttachToWindow(G().MainBrowser.GetHandle()));
        FileDialogUser user;
        user.Leave(); // the end comes while the chooser is open
        user.onDialog = [this](QFileDialog&) { End(GetParam()); };
        // Nothing is pending for an upload: the click opens the real chooser for the user.
        driver.ClickButton("J_UploaderBtn_Complain", PageDriver::ByNameOrId);
        ASSERT_TRUE(WaitUntil([&] { return !user.dialogs.empty(); }, 60000));
        shown = true;
    });
    EXPECT_TRUE(shown);
}

TEST_P(EngineDialogs, FileChooserOfARunLinkWithoutComplaintImage)
{
    bool shown = false;
    std::string log;
    EndWhile([&] {
        G().Images.ComplaintImagePath.clear();
        FileDialogUser user;
        user.Leave(); // the end comes while the chooser is open
        user.onDialog = [this](QFileDialog&) { End(GetParam()); };
        PressStart("https://item.example.com/item.htm?id=1\r\nhttps://item.example.com/item.htm?id=2\r\n");
        shown = !user.dialogs.empty();
        log = G().LogEdit.Text();
        EXPECT_FALSE(G().Run.Active());
    });
    EXPECT_TRUE(shown);
    // The run went no further than the chooser the end came in.
    EXPECT_TRUE(log.ends_with("  进入投诉网页操作_______________\r\n----保存完毕\r\n")) << log;
    EXPECT_TRUE(Submissions().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Endings, EngineDialogs, ::testing::Values(Ending::CloseBox, Ending::Signal),
                         [](const ::testing::TestParamInfo<Ending>& info) {
                             return info.param == Ending::CloseBox ? "CloseBox" : "Sigterm";
                         });

} // namespace
