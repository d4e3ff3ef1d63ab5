// The embedded browser: view life cycle, the persistent profile, and the page's
// file chooser and script-box hooks, against the sandbox marketplace.
#include <QApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFrame>
#include <QInputDialog>
#include <QJsonArray>
#include <QDialog>
#include <QTimer>
#include <QWebEngineCertificateError>
#include <QWebEngineView>
#include <gtest/gtest.h>
#include <optional>

#include "support/BrowserTesting.h"
#include "support/ChooserAnswer.h"
#include "support/FileDialogUser.h"
#include "support/LocalHttpServer.h"
#include "support/Marketplace.h"
#include "support/MessageBoxUser.h"
#include "support/TestCertificate.h"
#include "support/TestSupport.h"
#include "browser/BrowserPage.h"
#include "browser/BrowserView.h"
#include "browser/PageDriver.h"
#include "base/TextBetween.h"
#include "base/EventPump.h"
#include "base/TextCodec.h"

static auto* const environment = ::testing::AddGlobalTestEnvironment(new BrowserTestEnvironment);

namespace {

std::string Sha256(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().toStdString();
}

// Records the page console messages the browser passes on (Qt's "js" category) while it lives.
class ConsoleMessages {
public:
    ConsoleMessages() { previous_ = qInstallMessageHandler(&Record); }
    ~ConsoleMessages()
    {
        qInstallMessageHandler(previous_);
        seen_.clear();
    }
    bool Holds(const QString& text) const { return seen_.contains(text); }

private:
    static void Record(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        if (context.category && QLatin1String(context.category) == QLatin1String("js"))
            seen_ += message + QLatin1Char('\n');
        else if (previous_)
            previous_(type, context, message);
    }
    static inline QtMessageHandler previous_ = nullptr;
    static inline QString seen_;
};

// One view on the sandbox for each test; closed (profile released) at the end.
class BrowserViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(market.Started());
        // A profile of its own for every test, so each one starts logged out.
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        BrowserView::SetProfileDirectory(TestDirectory() + QStringLiteral("/profile-%1-%2").arg(info->test_suite_name(), info->name()));
    }
    void TearDown() override
    {
        view.CloseView();
    }
    bool Open(const std::string& path, int exStyle = ViewStyle::None)
    {
        if (!view.GetHandle() && !view.Create(TestHost(), 10, 10, 480, 500, ViewStyle::None, exStyle))
            return false;
        return WaitForLoad(view.Page(), [&] { view.Navigate(market.Url(path)); });
    }

    Marketplace market;
    BrowserView view;
};

TEST_F(BrowserViewTest, CreateHostsAViewOnTheBannerPageAndCloseLetsGoOfIt)
{
    ASSERT_TRUE(view.Create(TestHost(), 325, 8, 480, 500, ViewStyle::None, 0, market.Url(Marketplace::BannerPath)));
    QWidget* window = view.GetHandle();
    ASSERT_NE(window, nullptr);
    // No client edge: the window is the web view itself, where it was asked to be.
    EXPECT_EQ(window, view.View());
    EXPECT_EQ(window->geometry(), QRect(325, 8, 480, 500));
    EXPECT_EQ(window->accessibleName(), QStringLiteral("浏览器"));
    ASSERT_TRUE(WaitUntil([&] { return view.Page()->title() == QStringLiteral("Morvane Pictrel"); }));
    PageDriver driver;
    ASSERT_TRUE(driver.AttachToWindow(window));
    EXPECT_NE(driver.ReadPage("innerText").find("最新版本：1.2"), std::string::npos);
    // The version page as the update check reads it: GB18030 bytes with both markers.
    const std::string banner = FromGb18030(market.Get(QString::fromLatin1(Marketplace::BannerPath)));
    EXPECT_EQ(TextBetween(banner, "最新版本：", "<"), "1.2");
    EXPECT_EQ(TextBetween(banner, "新版", "|"), "说明：上传更快，投诉更稳");

    // A new view passes the page's console messages (its script errors) on; a silent one drops them.
    EXPECT_FALSE(view.Silent());
    {
        ConsoleMessages console;
        Eval(view, "console.error('loud before'); return true;");
        ASSERT_TRUE(WaitUntil([&] { return console.Holds("loud before"); }));
        EXPECT_TRUE(view.Silent(true));
        Eval(view, "console.error('silenced'); return true;");
        EXPECT_TRUE(view.Silent(false));
        Eval(view, "console.error('loud after'); return true;");
        ASSERT_TRUE(WaitUntil([&] { return console.Holds("loud after"); }));
        EXPECT_FALSE(console.Holds("silenced")); // the messages come in the page's order
    }
    EXPECT_TRUE(view.Silent(true));

    // A window that exists is not created twice.
    EXPECT_FALSE(view.Create(TestHost(), 0, 0, 100, 100, ViewStyle::None, 0, {}));
    EXPECT_EQ(view.GetHandle(), window);

    QPointer<QWidget> gone(window);
    view.CloseView();
    view.Navigate(market.Url(Marketplace::BannerPath)); // nothing to navigate: no view comes back
    EXPECT_TRUE(gone.isNull());
    EXPECT_EQ(view.GetHandle(), nullptr);
    EXPECT_EQ(view.Page(), nullptr);
    EXPECT_FALSE(view.Silent());
    EXPECT_FALSE(view.Silent(true));
    EXPECT_TRUE(driver.ReadPage("innerText").empty()); // the old reference reads empty now
}

TEST_F(BrowserViewTest, DefaultsGiveAFramedViewOfFourHundredByThreeHundredThatLoadsNothing)
{
    ASSERT_TRUE(view.Create(TestHost(), 5, 6));
    QWidget* window = view.GetHandle();
    EXPECT_EQ(window->geometry(), QRect(5, 6, 400, 300));
    auto* frame = qobject_cast<QFrame*>(window);
    ASSERT_NE(frame, nullptr); // the client edge
    EXPECT_GT(frame->frameWidth(), 0);
    EXPECT_EQ(view.View()->parentWidget(), frame);
    EXPECT_EQ(window->accessibleName(), QStringLiteral("浏览器"));
    DelayWithEvents(300);
    EXPECT_TRUE(view.Page()->url().isEmpty() || view.Page()->url() == QUrl(QStringLiteral("about:blank")));
    EXPECT_TRUE(market.State()[QStringLiteral("requests")].toArray().isEmpty());
}

TEST_F(BrowserViewTest, SecondCreateAfterCloseHostsAFreshPage)
{
    ASSERT_TRUE(Open(Marketplace::BannerPath));
    BrowserPage* first = view.Page();
    QPointer<BrowserPage> firstGuard(first);
    view.CloseView();
    ProcessEvents();
    EXPECT_TRUE(firstGuard.isNull());
    ASSERT_TRUE(view.Create(TestHost(), 325, 8, 480, 500, ViewStyle::VerticalScroll | ViewStyle::HorizontalScroll,
                            ViewStyle::ClientEdge, market.Url(Marketplace::ComplaintPath)));
    ASSERT_TRUE(WaitUntil([&] { return view.Page()->url().path() == QLatin1String(Marketplace::ComplaintPath); }));
    EXPECT_FALSE(view.Silent()); // a new control starts loud, its creator makes it silent
}

TEST_F(BrowserViewTest, ProfileDirectoryIsPrivate)
{
    ASSERT_TRUE(Open(Marketplace::BannerPath));
    const QFile::Permissions permissions = QFile::permissions(BrowserView::ProfileDirectory());
    EXPECT_TRUE(permissions & QFile::ReadOwner);
    EXPECT_TRUE(permissions & QFile::WriteOwner);
    EXPECT_FALSE(permissions & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                                QFile::WriteOther | QFile::ExeOther));
}

TEST_F(BrowserViewTest, LogInSurvivesARestartOfTheProfile)
{
    ASSERT_TRUE(view.Create(TestHost(), 10, 10, 480, 500, ViewStyle::None, 0));
    ASSERT_TRUE(LogIn(view, market));
    EXPECT_EQ(market.State()[QStringLiteral("logins")].toInt(), 1);
    view.CloseView(); // the last view goes: the profile is deleted and writes its cookies

    const QString cookies = BrowserView::ProfileDirectory() + QStringLiteral("/Cookies");
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(WaitUntil([&] { return ReadFileBytes(cookies).contains("sandbox_login"); }));
    std::printf("cookie on disk %lld ms after close\n", clock.elapsed());

    // A new view object on a new profile object over the same directory, as after a restart.
    BrowserView restarted;
    ASSERT_TRUE(restarted.Create(TestHost(), 10, 10, 480, 500, ViewStyle::None, 0));
    ASSERT_TRUE(WaitForLoad(restarted.Page(), [&] { restarted.Navigate(market.Url(Marketplace::ComplaintPath)); }));
    PageDriver driver;
    driver.AttachToWindow(restarted.GetHandle());
    EXPECT_TRUE(driver.FindElement("toMemberItemUrl", PageDriver::ById).found);
    EXPECT_FALSE(driver.FindElement("TPL_username", PageDriver::ById).found);
    EXPECT_EQ(market.State()[QStringLiteral("logins")].toInt(), 1);
    restarted.CloseView();
}

// --- the file chooser -----------------------------------------------------------------

class ChooserTest : public BrowserViewTest {
protected:
    void SetUp() override
    {
        BrowserViewTest::SetUp();
        ASSERT_TRUE(view.Create(TestHost(), 10, 10, 480, 500, ViewStyle::None, 0));
        ASSERT_TRUE(LogIn(view, market));
        driver.AttachToWindow(view.GetHandle());
        picture = WriteTestPicture(QStringLiteral("chooser.png"), Qt::darkCyan);
    }
    std::string UploadField() const { return TextBetween(driver.ReadPage("outerHTML"), "J_Urls_Complain", ">"); }
    QJsonArray Uploads() const { return market.State()[QStringLiteral("uploads")].toArray(); }

    PageDriver driver;
    QString picture;
};

TEST_F(ChooserTest, TimerTickAnswersTheChooserTheClickOpened)
{
    // What the upload driver does: a path is pending, its timer is armed just before the
    // click, and its tick answers the chooser once one is open.
    QString pending = picture;
    view.Page()->SetChooserAnswerExpected([&pending] { return !pending.isEmpty(); });
    QTimer tick;
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        BrowserPage* page = view.Page()->ChooserWaiting() ? view.Page() : nullptr;
        if (!page)
            return;
        tick.stop();
        DelayWithEvents(250);
        EXPECT_TRUE(page->AnswerChooser({pending}));
        pending.clear();
    });
    tick.start();
    ASSERT_TRUE(driver.ClickButton("J_UploaderBtn_Complain", PageDriver::ByNameOrId));
    // The click came back only after the chooser had been answered.
    EXPECT_EQ(view.Page()->ChoosersFinished(), 1);
    EXPECT_TRUE(pending.isEmpty());
    EXPECT_FALSE(tick.isActive());
    EXPECT_FALSE(view.Page()->ChooserWaiting());

    ASSERT_TRUE(WaitUntil([&] { return UploadField().find("value=http") != std::string::npos; }));
    const QJsonArray uploads = Uploads();
    ASSERT_EQ(uploads.size(), 1);
    const QJsonObject upload = uploads[0].toObject();
    EXPECT_EQ(upload[QStringLiteral("queue")].toString(), QStringLiteral("Complain"));
    EXPECT_EQ(upload[QStringLiteral("name")].toString(), QStringLiteral("chooser.png"));
    EXPECT_EQ(upload[QStringLiteral("sha256")].toString().toStdString(), Sha256(ReadFileBytes(picture)));
    EXPECT_EQ(market.UploadBytes(1), ReadFileBytes(picture));
}

TEST_F(ChooserTest, WithoutAPendingAnswerTheRealFileDialogOpensForTheUser)
{
    view.Page()->SetChooserAnswerExpected([] { return false; });
    FileDialogUser user(picture);
    bool waitingForATimer = true;
    user.onDialog = [&](QFileDialog&) { waitingForATimer = view.Page()->ChooserWaiting(); };
    ASSERT_TRUE(driver.ClickButton("J_UploaderBtn_Complain", PageDriver::ByNameOrId));
    EXPECT_EQ(user.dialogs.size(), 1u);
    EXPECT_FALSE(waitingForATimer); // nothing for a timer to answer
    EXPECT_EQ(view.Page()->ChoosersFinished(), 1);
    ASSERT_TRUE(WaitUntil([&] { return UploadField().find("value=http") != std::string::npos; }));
    EXPECT_EQ(market.UploadBytes(1), ReadFileBytes(picture));
}

TEST_F(ChooserTest, ChooserNobodyAnswersEndsAsCancelledAfterItsLimit)
{
    view.Page()->SetChooserAnswerExpected([] { return true; });
    const int limit = view.Page()->ChooserWaitLimit();
    view.Page()->SetChooserWaitLimit(400);
    ClearLog();
    ASSERT_TRUE(driver.ClickButton("J_UploaderBtn_Complain", PageDriver::ByNameOrId));
    view.Page()->SetChooserWaitLimit(limit);
    EXPECT_EQ(view.Page()->ChoosersFinished(), 1);
    EXPECT_FALSE(view.Page()->ChooserWaiting());
    EXPECT_NE(LogText().find("    文件选择框无人应答，已取消\r\n"), std::string::npos);
    // Answering after the end changes nothing.
    EXPECT_FALSE(view.Page()->AnswerChooser({picture}));
    DelayWithEvents(300);
    EXPECT_TRUE(Uploads().isEmpty());
    EXPECT_EQ(UploadField().find("value=http"), std::string::npos);
}

TEST_F(ChooserTest, RejectedUploadNeverReachesTheHiddenField)
{
    ASSERT_TRUE(market.SetScenario(QStringLiteral("upload-rejected")));
    ChooserAnswer answer(view.Page());
    answer.Expect(picture);
    ASSERT_TRUE(driver.ClickButton("J_UploaderBtn_Complain", PageDriver::ByNameOrId));
    EXPECT_TRUE(answer.Answered());
    ASSERT_TRUE(WaitUntil([&] { return driver.ReadPage("innerText").find("图片格式不支持") != std::string::npos; }));
    EXPECT_EQ(UploadField().find("value=http"), std::string::npos);
    ASSERT_EQ(Uploads().size(), 1);
    EXPECT_FALSE(Uploads()[0].toObject()[QStringLiteral("accepted")].toBool());
}

// --- script boxes -----------------------------------------------------------------------

class PopupTest : public BrowserViewTest {
protected:
    void SetUp() override
    {
        BrowserViewTest::SetUp();
        ASSERT_TRUE(market.ServeFile(QStringLiteral("/fixture/boxes.htm"),
                                     "<!DOCTYPE html><meta charset=utf-8><title>boxes</title>"
                                     "<button id=a onclick=\"window.got = ['alert', alert('A1')]\">a</button>"
                                     "<button id=c onclick=\"window.got = ['confirm', confirm('C1')]\">c</button>"
                                     "<button id=p onclick=\"window.got = ['prompt', prompt('P1', 'x')]\">p</button>",
                                     QStringLiteral("text/html; charset=utf-8")));
        ASSERT_TRUE(Open("/fixture/boxes.htm"));
        driver.AttachToWindow(view.GetHandle());
        // These buttons open no chooser; no need to wait long for one.
        driver.SetChooserOpenLimit(300);
    }
    void TearDown() override
    {
        driver.SetChooserOpenLimit(1500);
        BrowserViewTest::TearDown();
    }
    QVariantList Got() const { return Eval(view, "return window.got || null;").toList(); }

    PageDriver driver;
};

TEST_F(PopupTest, SuppressedBoxesCloseAtOnceWithCancelAnswers)
{
    view.Page()->SetPopupsSuppressed(true);
    // Closes any box that wrongly shows, so a failure cannot hang the test. A box shows
    // before the page goes on, so it is counted by the time the page has its answer.
    MessageBoxUser user;
    struct Case {
        const char* button;
        QVariant answer;
    } cases[] = {{"a", QVariant()}, {"c", QVariant(false)}, {"p", QVariant()}};
    for (const Case& c : cases) {
        Eval(view, "window.got = null; return true;");
        ASSERT_TRUE(driver.ClickButton(c.button, PageDriver::ById));
        ASSERT_TRUE(WaitUntil([&] { return !Got().isEmpty(); })) << c.button;
        EXPECT_EQ(Got().value(1), c.answer) << c.button;
    }
    EXPECT_TRUE(user.boxes.empty());
}

TEST_F(PopupTest, BoxesShowNormallyWhileNotSuppressed)
{
    MessageBoxUser user; // OK on each box
    ASSERT_TRUE(driver.ClickButton("a", PageDriver::ById));
    ASSERT_TRUE(WaitUntil([&] { return !Got().isEmpty(); }));
    ASSERT_EQ(user.boxes.size(), 1u);
    EXPECT_NE(user.boxes[0].text.find("A1"), std::string::npos);

    Eval(view, "window.got = null; return true;");
    ASSERT_TRUE(driver.ClickButton("c", PageDriver::ById));
    ASSERT_TRUE(WaitUntil([&] { return !Got().isEmpty(); }));
    ASSERT_EQ(user.boxes.size(), 2u);
    EXPECT_NE(user.boxes[1].text.find("C1"), std::string::npos);
    EXPECT_EQ(Got().value(1), QVariant(true));
}

// What a page writes shows as it is written, and a prompt's answer reaches the page.
TEST_F(PopupTest, PromptAnswersThePageAndBoxesShowThePageTextAsWritten)
{
    struct Case {
        const char* button;
        const char* script;
        QString typed; // empty: cancelled
        QVariant answer;
    } cases[] = {
        {"p", nullptr, QStringLiteral("输入 <b>x</b>"), QStringLiteral("输入 <b>x</b>")},
        {"p", nullptr, QString(), QVariant()},
        {"a", "document.getElementById('a').onclick = function () { window.got = ['alert', alert('<b>A1</b> & <i>')]; };",
         QString(), QVariant()},
    };
    for (const Case& c : cases) {
        if (c.script)
            Eval(view, (std::string(c.script) + " return true;").c_str());
        Eval(view, "window.got = null; return true;");
        const bool cancels = *c.button == 'p' && c.typed.isEmpty();
        MessageBoxUser user({cancels ? MessageBoxUser::Cancel : MessageBoxUser::Ok});
        user.typed = c.typed;
        ASSERT_TRUE(driver.ClickButton(c.button, PageDriver::ById));
        ASSERT_TRUE(WaitUntil([&] { return !Got().isEmpty(); })) << c.button;
        EXPECT_EQ(Got().value(1), c.answer) << c.button;
        ASSERT_EQ(user.boxes.size(), 1u) << c.button;
        const MessageBoxUser::Box& box = user.boxes[0];
        if (*c.button == 'p') {
            EXPECT_EQ(box.text, "P1");
            EXPECT_EQ(box.value, "x");
        } else {
            EXPECT_EQ(box.text, "<b>A1</b> & <i>");
            EXPECT_EQ(box.format, Qt::PlainText);
        }
    }
}

TEST_F(PopupTest, AlertDuringLoadDoesNotHoldThePageWhileSuppressed)
{
    view.Page()->SetPopupsSuppressed(true);
    ASSERT_TRUE(market.SetScenario(QStringLiteral("alert-during-load"), QStringLiteral("load box")));
    ASSERT_TRUE(LogIn(view, market)); // the complaint form loads past its alert
    EXPECT_TRUE(WaitUntil([&] { return Eval(view, "return document.readyState;").toString() == QLatin1String("complete"); }));
}

// A run cannot be held by a certificate warning: while boxes are suppressed a page
// over TLS with a certificate nobody trusts is refused at once, shows nothing of its
// own and leaves no box open.
TEST_F(PopupTest, UntrustedCertificateIsRefusedAtOnceWhileSuppressed)
{
    LocalHttpServer tls(TlsServer(MakeCertificate()));
    ASSERT_TRUE(tls.Listen());
    tls.Serve("/secure.htm", LocalHttpServer::Response(200, "<!DOCTYPE html><title>secure</title>over tls"));
    view.Page()->SetPopupsSuppressed(true);
    MessageBoxUser user; // closes any box that shows, so a failure cannot hang the test
    int warnings = 0;
    QObject::connect(view.Page(), &QWebEnginePage::certificateError, view.Page(),
                     [&warnings](const QWebEngineCertificateError&) { ++warnings; });
    std::optional<bool> loaded;
    QObject::connect(view.Page(), &QWebEnginePage::loadFinished, view.Page(), [&loaded](bool ok) { loaded = ok; });

    view.Navigate(tls.Url("/secure.htm", "https"));
    ASSERT_TRUE(WaitUntil([&] { return loaded.has_value(); }, 15000)) << "the load was left waiting";
    EXPECT_FALSE(*loaded);
    EXPECT_EQ(warnings, 1);
    EXPECT_TRUE(tls.requests.empty()) << "nothing was asked of the untrusted server";
    EXPECT_NE(Eval(view, "return document.title;").toString(), QStringLiteral("secure"));
    EXPECT_TRUE(user.boxes.empty());
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_FALSE(qobject_cast<QDialog*>(w) && w->isVisible()) << w->metaObject()->className();
}

} // namespace
