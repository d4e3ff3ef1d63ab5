// The window comes first: whatever the maker's update host does, the main window shows
// before the version check says anything; then comes the check's line, then the
// log-in hint, then (for a newer version) the prompt. An end request while the check
// runs ends the window, and nothing of the check follows it.
#include <QApplication>
#include <QDialog>
#include <QTemporaryDir>
#include <QTimer>
#include <csignal>
#include <gtest/gtest.h>
#include <unistd.h>

#include "MessageBoxUser.h"
#include "TestSupport.h"
#include "base/ActivityLog.h"
#include "base/EventPump.h"
#include "base/ProfileFile.h"
#include "base/TextCodec.h"
#include "resources/DialogTemplates.h"
#include "shell/Globals.h"
#include "shell/MainWindow.h"
#include "shell/TerminationRequests.h"
#include "support/LocalHttpServer.h"

namespace {
const QByteArray VersionPage = "/kelvane/pictrel/banner.htm";
const std::string Hint = "log   使用前请先登录淘宝";
const std::string Failed = "log 网络访问失败，无法检测新版本";
// Long enough for a loaded two-core machine; the check itself ends much sooner.
constexpr int LimitMs = 60000;

// Records, in order, the window showing, each log line and each message box. A box is
// answered with Cancel, or left open for onBox to end when that is given.
class EventRecorder : public QObject {
public:
    explicit EventRecorder(std::function<void()> onBox = {})
        : boxes_({onBox ? MessageBoxUser::Leave : MessageBoxUser::Cancel})
    {
        SetLogSink([this](const std::string& line) {
            events.push_back("log " + line);
            G().LogEdit.Append(line + "\r\n");
        });
        boxes_.leaveLimitMs = LimitMs;
        boxes_.onBox = [this, onBox](const MessageBoxUser::Box& box) {
            events.push_back("box " + box.title);
            if (onBox)
                onBox();
        };
    }
    std::vector<std::string> events;
    // Boxes left open that nothing closed within the limit.
    int Outlived() const { return boxes_.outlived; }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && watched == G().MainWindowHandle.data())
            events.push_back("shown");
        return QObject::eventFilter(watched, event);
    }
    bool Has(const std::string& event) const { return std::find(events.begin(), events.end(), event) != events.end(); }

private:
    MessageBoxUser boxes_;
};

class WindowFirstTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(server.Listen());
        ResetQuitRequest();
        WatchTerminationRequests(); // the program's own handling of SIGTERM, in this process
        CreateGlobals();
        InitToolkitModule();
        G().ConfigPath = FromQt(dir.filePath("cfg.ini"));
        WriteProfileString(G().ConfigPath, "hosts", "service", "127.0.0.1:" + std::to_string(ClosedPort()));
        WriteProfileString(G().ConfigPath, "hosts", "update", server.Host());
        WriteProfileString(G().ConfigPath, "peiz", "my_line", "https://item.example/mine?id=7");
    }
    void TearDown() override
    {
        ReleaseGlobals();
        ResetQuitRequest();
    }

    // The main window with its real created handler; whileShown runs in its loop once
    // it has shown. Returns the window's end result.
    int Run(EventRecorder& recorder, const std::function<void()>& whileShown)
    {
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (!recorder.Has("shown"))
                return;
            poll.stop();
            whileShown();
        });
        poll.start(5);
        return G().MainDialog.RunFromTemplate(nullptr, MainDialogTemplateId, [&recorder](QWidget* window) {
            window->installEventFilter(&recorder);
            OnMainWindowCreated(window);
        });
    }

    QTemporaryDir dir;
    LocalHttpServer server;
};

QByteArray Page(const std::string& text)
{
    return LocalHttpServer::Response(200, ToGb18030(text));
}

} // namespace

TEST_F(WindowFirstTest, TheWindowShowsBeforeTheCheckSpeaksWhateverTheHostDoes)
{
    struct Case {
        const char* name;
        std::function<void(LocalHttpServer&)> arrange;
        std::vector<std::string> after; // what follows "shown"
    } cases[] = {
        {"never answers", [](LocalHttpServer& s) { s.Hang(VersionPage); }, {Failed, Hint}},
        // A whole page that would say the version is current, were it ever complete.
        {"trickles one byte a second",
         [](LocalHttpServer& s) { s.Trickle(VersionPage, Page("<p>最新版本：1.2</p>"), 1000); }, {Failed, Hint}},
        {"refuses", [](LocalHttpServer& s) { s.StopListening(); }, {Failed, Hint}},
        {"answers: current", [](LocalHttpServer& s) { s.Serve(VersionPage, Page("<p>最新版本：1.2</p>")); },
         {"log 已经是最新版本 1.2", Hint}},
        {"answers: newer", [](LocalHttpServer& s) { s.Serve(VersionPage, Page("<p>最新版本：1.3</p>")); },
         {Hint, "box 软件需要更新"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReleaseGlobals();
        ResetQuitRequest();
        CreateGlobals();
        InitToolkitModule();
        G().ConfigPath = FromQt(dir.filePath("cfg.ini"));
        ASSERT_TRUE(server.Listen());
        WriteProfileString(G().ConfigPath, "hosts", "update", server.Host());
        c.arrange(server);
        EventRecorder recorder;
        std::string myLink;
        const int result = Run(recorder, [&] {
            // Usable at once: the saved fields are there while the check still runs.
            myLink = G().MyLinkEdit.Text();
            EXPECT_TRUE(WaitUntil([&] { return recorder.events.size() > c.after.size(); }, LimitMs));
            G().MainWindowHandle->close();
        });
        EXPECT_EQ(result, 0);
        EXPECT_EQ(myLink, "https://item.example/mine?id=7");
        std::vector<std::string> expected{"shown"};
        expected.insert(expected.end(), c.after.begin(), c.after.end());
        expected.push_back("log ----保存完毕");
        EXPECT_EQ(recorder.events, expected);
    }
}

// An end request (SIGTERM) while the check waits for the host, or while its prompt is
// open: the window closes with the settings saved, and the check adds nothing after it.
TEST_F(WindowFirstTest, AnEndRequestDuringTheCheckEndsTheWindowAndTheCheckSaysNothingMore)
{
    const QByteArray newer = Page("<p>最新版本：1.3</p>");
    const auto endRequest = [] { ::kill(::getpid(), SIGTERM); };
    struct Case {
        const char* name;
        std::function<void(LocalHttpServer&)> arrange;
        bool whenAsked;          // the request comes once the host has been asked (else once the window shows)
        bool atThePrompt;        // the request comes while the prompt is open
        std::vector<std::string> events; // empty: any, as long as nothing follows the save
    } cases[] = {
        {"host never answers", [](LocalHttpServer& s) { s.Hang(VersionPage); }, true, false, {"shown", "log ----保存完毕"}},
        {"host trickles one byte a second", [&](LocalHttpServer& s) { s.Trickle(VersionPage, newer, 1000); }, true, false,
         {"shown", "log ----保存完毕"}},
        // The refusal may already be known when the request comes; either way the check ends there.
        {"host refuses", [](LocalHttpServer& s) { s.StopListening(); }, false, false, {}},
        {"prompt open", [&](LocalHttpServer& s) { s.Serve(VersionPage, newer); }, false, true,
         {"shown", Hint, "box 软件需要更新", "log ----保存完毕"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReleaseGlobals();
        ResetQuitRequest();
        CreateGlobals();
        InitToolkitModule();
        G().ConfigPath = FromQt(dir.filePath("cfg.ini"));
        ASSERT_TRUE(server.Listen());
        WriteProfileString(G().ConfigPath, "hosts", "update", server.Host());
        server.requests.clear();
        c.arrange(server);
        EventRecorder recorder(c.atThePrompt ? std::function<void()>(endRequest) : std::function<void()>());
        const int result = Run(recorder, [&] {
            G().MyLinkEdit.Text("typed while the check ran");
            if (c.whenAsked) {
                EXPECT_TRUE(WaitUntil([&] { return !server.requests.empty(); }, LimitMs));
            }
            if (!c.atThePrompt)
                endRequest();
        });
        EXPECT_EQ(result, 0);
        EXPECT_TRUE(QuitRequested());
        EXPECT_EQ(ReadProfileString(G().ConfigPath, "peiz", "my_line"), "typed while the check ran");
        EXPECT_EQ(recorder.Outlived(), 0) << "the box outlived the end request";
        ASSERT_FALSE(recorder.events.empty());
        EXPECT_EQ(recorder.events.front(), "shown");
        EXPECT_EQ(recorder.events.back(), "log ----保存完毕");
        if (!c.events.empty()) {
            EXPECT_EQ(recorder.events, c.events);
        }
        for (const QByteArray& request : server.requests)
            EXPECT_EQ(LocalHttpServer::PathOf(request), VersionPage) << "nothing downloaded after an end request";
    }
}
