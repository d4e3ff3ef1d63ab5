// Document access and the page driver on real pages of the sandbox marketplace:
// the old control's markup form and the run's markers, lookups, filling, clicking.
#include <QApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QDialog>
#include <QTimer>
#include <QWebEngineView>
#include <gtest/gtest.h>

#include "browser/BrowserPage.h"
#include "browser/BrowserView.h"
#include "browser/HtmlDocument.h"
#include "browser/PageDriver.h"
#include "base/TextBetween.h"
#include "support/BrowserTesting.h"
#include "support/ChooserAnswer.h"
#include "support/Marketplace.h"
#include "support/MessageBoxUser.h"
#include "support/TestSupport.h"
#include "base/EventPump.h"
#include "base/TextCodec.h"

// Runs the page driver against pages that a local marketplace server serves into a real browser
// view. Each fixture test first checks that the server is running. It then gives the view a
// profile directory named after the test, creates the view and attaches the driver to the view's
// window handle; TearDown closes the view. Show puts one page on the server and waits for the
// driver's navigation to load it. The tests then act only through the driver and check results by
// running script in the view, by reading the page back through the driver, or by asking the server
// for its recorded state.
static auto* const environment = ::testing::AddGlobalTestEnvironment(new BrowserTestEnvironment);

namespace {

const QString HtmlType = QStringLiteral("text/html; charset=utf-8");

// Cuts text at each occurrence of separator and keeps empty pieces, so n separators give n+1
// pieces; the search resumes just past each match. For example, "a></LI>b></LI>" split on "></LI>"
// gives "a", "b" and an empty last piece.
std::vector<std::string> Split(const std::string& text, const std::string& separator)
{
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (std::size_t at; (at = text.find(separator, start)) != std::string::npos; start = at + separator.size())
        pieces.push_back(text.substr(start, at - start));
    pieces.push_back(text.substr(start));
    return pieces;
}

// Converts to QString first, so an invalid or non-text variant reaches FromQt as an empty string.
std::string FromQtText(const QVariant& value)
{
    return FromQt(value.toString());
}

// Plain substring test used for every check on read-back markup and text; an empty part is always
// found.
bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

class PageDriverTest : public ::testing::Test {
protected:
    // The order matters: the profile directory is set before Create so the view opens with this
    // test's own directory, and the driver can attach only once the view exists and has a handle.
    // A fatal assertion here keeps the test body from running.
    void SetUp() override
    {
        ASSERT_TRUE(market.Started());
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // A directory per test name keeps profile data written by one test out of the next.
        BrowserView::SetProfileDirectory(TestDirectory() + QStringLiteral("/profile-%1").arg(info->name()));
        ASSERT_TRUE(view.Create(TestHost(), 10, 10, 480, 500, ViewStyle::None, 0));
        ASSERT_TRUE(driver.AttachToWindow(view.GetHandle()));
    }
    void TearDown() override
    {
        // Also runs for tests that already closed their view themselves, as the reference test
        // does.
        view.CloseView();
    }
    // Fails without navigating when the server refuses the file. Otherwise the navigation is
    // started from inside WaitForLoad, and the result is true only once that load finishes.
    bool Show(const QString& path, const QByteArray& html)
    {
        return market.ServeFile(path, html, HtmlType) &&
               WaitForLoad(view.Page(), [&] { driver.NavigatePage(market.Url(path.toStdString())); });
    }
    // Clicks an upload button and answers its chooser with file, as the upload driver does.
    bool Upload(const std::string& button, const QString& file)
    {
        // Armed before the click, so the chooser the click opens finds the file waiting.
        ChooserAnswer answer(view.Page());
        answer.Expect(file);
        // A click that found no button never opens the chooser, so both the click and the answer
        // must hold.
        const bool clicked = driver.ClickButton(button, PageDriver::ByNameOrId);
        return clicked && answer.Answered();
    }

    // Members are destroyed in reverse order, so the driver goes first, then the view, and the
    // server outlives both.
    Marketplace market;
    BrowserView view;
    PageDriver driver;
};

// FindServerWindow searches depth first from the given widget, the widget itself included, and
// returns the first browser view it meets.
TEST(HtmlDocumentTest, ServerWindowIsTheFirstBrowserViewDepthFirst)
{
    QWidget root;
    auto* left = new QWidget(&root);
    auto* deep = new QWidget(left);
    auto* right = new QWidget(&root);
    BrowserView framed, plain;
    ASSERT_TRUE(framed.Create(deep, 0, 0, 100, 100)); // inside a frame: a grandchild of deep
    ASSERT_TRUE(plain.Create(right, 0, 0, 100, 100, ViewStyle::None, 0));

    // left comes before right among root's children, so the search descends through left and deep
    // and finds framed before it reaches plain.
    EXPECT_EQ(HtmlDocument::FindServerWindow(&root), framed.View());
    EXPECT_EQ(HtmlDocument::FindServerWindow(right), plain.View());
    EXPECT_EQ(HtmlDocument::FindServerWindow(plain.View()), plain.View()); // the window itself
    // A fresh child of root has no browser view under it; root owns it and deletes it.
    EXPECT_EQ(HtmlDocument::FindServerWindow(new QWidget(&root)), nullptr);
    EXPECT_EQ(HtmlDocument::FindServerWindow(nullptr), nullptr);

    // A failed lookup leaves the reference empty.
    DocumentRef document;
    EXPECT_FALSE(HtmlDocument::DocumentFromWindow(left, document)); // not a browser view
    EXPECT_TRUE(document.IsEmpty());
    EXPECT_TRUE(HtmlDocument::DocumentFromWindow(plain.View(), document));
    EXPECT_EQ(document.View(), plain.View());
    // The reference does not keep the view alive: once both views close, it reads empty and Call
    // returns an invalid variant instead of running script.
    framed.CloseView();
    plain.CloseView();
    EXPECT_TRUE(document.IsEmpty());
    EXPECT_FALSE(document.Call("return 1;").isValid());
}

TEST(HtmlDocumentTest, ArgumentsTravelAsJsonInAsciiOnly)
{
    const QString script = HtmlDocument::ScriptCall("return args[0];", QJsonArray{QStringLiteral("a\"b\\c</script>\n😀\u2028中")});
    // section(..., 1) keeps everything from the first "})(" on, which is where the arguments
    // follow the function text, and every character there must be plain ASCII.
    for (const QChar c : script.section(QStringLiteral("})("), 1))
        EXPECT_LT(c.unicode(), 0x7F);
    EXPECT_TRUE(script.contains(QStringLiteral("\"a\\\"b\\\\c</script>\\n\\ud83d\\ude00\\u2028\\u4e2d\"")));
}

TEST_F(PageDriverTest, OuterHtmlHasTheOldControlsForm)
{
    // The page mixes attribute values that need quotes with ones that do not, form controls whose
    // values script changes after load, and raw script, comment and entity text.
    ASSERT_TRUE(Show(QStringLiteral("/fixture/markup.htm"),
                     "<!DOCTYPE html><html><head><meta charset=utf-8><title>markup</title></head><body>"
                     "<div id=plain class=box>one</div><div class=\"two words\" id=\"second\">x</div>"
                     "<p title=\"\">empty</p><p data-q='say \"hi\"'>q</p><p data-e=\"a=b\">e</p>"
                     "<p data-lt=\"a<b\">lt</p><p data-bt=\"a`b\">bt</p><p data-amp=\"a&amp;b\">amp</p>"
                     "<p data-sq=\"it's\">sq</p>"
                     "<input id=typed type=text value=old><input id=blank type=text value=gone>"
                     "<input id=hid type=hidden name=h><input type=checkbox value=yes checked>"
                     "<textarea id=ta>default</textarea><img src=\"/x.png\" id=pic>"
                     "<script>var s = \"<b>&</b>\";</script><!-- note -->"
                     "<ul><li>a</li><li>b</li></ul><span>x &amp; y &lt; z&nbsp;</span></body></html>"));
    // Values are changed after load, so the read-back shows whether it carries live values or the
    // markup's.
    Eval(view, "document.getElementById('typed').value = 'new one';"
               "document.getElementById('blank').value = '';"
               "document.getElementById('hid').value = 'http://img.localhost/1.png';"
               "document.getElementById('ta').value = 'typed <text>'; return true;");
    const std::string html = driver.ReadPage("outerHTML");
    // rfind(x, 0) returns 0 only when html starts with x, so this is a prefix test; the doctype is
    // absent and tag names are upper case.
    EXPECT_EQ(html.rfind("<HTML><HEAD><META charset=utf-8><TITLE>markup</TITLE></HEAD><BODY>", 0), 0u) << html;
    // 14 is the length of "</BODY></HTML>", so this checks the suffix.
    EXPECT_EQ(html.substr(html.size() - 14), "</BODY></HTML>");
    // These entries show values left unquoted unless they are empty or hold a blank, quote, =, <,
    // backtick or apostrophe, and &amp; kept without forcing quotes. id moves ahead of class and
    // src, a cleared input loses its value, and a hidden input gains one.
    const char* expected[] = {
        "<DIV id=plain class=box>one</DIV>",
        "<DIV id=second class=\"two words\">x</DIV>",   // id first, blanks quoted
        "<P title=\"\">empty</P>",                      // empty values quoted
        "<P data-q=\"say &quot;hi&quot;\">q</P>",
        "<P data-e=\"a=b\">e</P>",
        "<P data-lt=\"a<b\">lt</P>",
        "<P data-bt=\"a`b\">bt</P>",
        "<P data-amp=a&amp;b>amp</P>",
        "<P data-sq=\"it's\">sq</P>",
        "<INPUT id=typed type=text value=\"new one\">", // the current value, not the markup's
        "<INPUT id=blank type=text>",
        "<INPUT id=hid type=hidden name=h value=http://img.localhost/1.png>",
        "<INPUT type=checkbox value=yes checked=\"\">",
        "<TEXTAREA id=ta>typed &lt;text&gt;</TEXTAREA>",
        "<IMG id=pic src=/x.png>",
        "<SCRIPT>var s = \"<b>&</b>\";</SCRIPT><!-- note -->",
        "<UL><LI>a</LI><LI>b</LI></UL>",
        "<SPAN>x &amp; y &lt; z&nbsp;</SPAN>",
    };
    // Each piece is checked on its own, so the order of the pieces in the page is not tested.
    for (const char* part : expected)
        EXPECT_TRUE(Contains(html, part)) << part << "\nin: " << html;
}

TEST_F(PageDriverTest, InnerTextEndsLinesWithCrLfAndOtherKindsReadDocumentProperties)
{
    ASSERT_TRUE(Show(QStringLiteral("/fixture/text.htm"),
                     "<!DOCTYPE html><meta charset=utf-8><title>文字</title>"
                     "<p>line one</p><p>line two<br>line three</p><div>商品编号:123 2012-05-01</div>"
                     "<script>document.custom = 'own';</script>"));
    const std::string text = driver.ReadPage("innerText");
    // Both a paragraph end and a br come out as CR LF.
    EXPECT_TRUE(Contains(text, "line two\r\nline three\r\n")) << text;
    EXPECT_TRUE(Contains(text, "商品编号:123 2012-05-01"));
    // Every line feed must follow a carriage return; the at > 0 test keeps text[at - 1] inside the
    // string.
    for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1))
        ASSERT_TRUE(at > 0 && text[at - 1] == '\r') << "bare line feed at " << at;
    // Kinds other than the two markup forms read the document property of that name as text.
    EXPECT_EQ(driver.ReadPage("title"), "文字");
    EXPECT_EQ(driver.ReadPage("readyState"), "complete");
    EXPECT_EQ(driver.ReadPage("custom"), "own");      // a property the page's script set
    EXPECT_EQ(driver.ReadPage("OUTERHTML"), "");      // kinds are compared byte for byte
    EXPECT_EQ(driver.ReadPage("childElementCount"), ""); // not text
    EXPECT_EQ(driver.ReadPage("nothing"), "");
}

TEST_F(PageDriverTest, LookupsFindByIdOrNameAndClickTheFirstAsAUser)
{
    // The log records who handled each click and event.isTrusted, which is true only for
    // browser-generated input. A mouse click therefore logs true and a script click() logs false;
    // far sits below a 2000px block.
    ASSERT_TRUE(Show(QStringLiteral("/fixture/click.htm"),
                     "<!DOCTYPE html><meta charset=utf-8><title>click</title>"
                     "<script>function hit(e, who) { window.log = (window.log || '') + who + ':' + e.isTrusted + ' '; }</script>"
                     "<button name=dup onclick=\"hit(event, 'named')\">1</button>"
                     "<button id=dup onclick=\"hit(event, 'withId')\">2</button>"
                     "<input id=hidden type=button style=display:none onclick=\"hit(event, 'hidden')\">"
                     "<div style=height:2000px></div>"
                     "<button id=far onclick=\"hit(event, 'far')\">far</button>"));
    // found is what both FindElement and ClickButton must return; logged is the exact log expected
    // after the click, empty when no handler may run.
    struct Case {
        const char* key;
        int mode;
        bool found;
        const char* logged;
    } cases[] = {
        {"dup", PageDriver::ByNameOrId, true, "named:true "},  // first in document order, by name
        {"dup", PageDriver::ById, true, "withId:true "},
        {"far", PageDriver::ByNameOrId, true, "far:true "},    // known only by id; scrolled into view first
        {"hidden", PageDriver::ById, true, "hidden:false "},   // out of the mouse's reach: a script click
        {"none", PageDriver::ByNameOrId, false, ""},
        {"", PageDriver::ByNameOrId, false, ""},
    };
    driver.SetChooserOpenLimit(200);
    for (const Case& c : cases) {
        // Cleared before each case, so the log only ever shows that case's click.
        Eval(view, "window.log = ''; return true;");
        EXPECT_EQ(driver.FindElement(c.key, c.mode).found, c.found) << c.key << " " << c.mode;
        EXPECT_EQ(driver.ClickButton(c.key, c.mode), c.found) << c.key << " " << c.mode;
        // A handler may run after ClickButton returns, so an expected log is polled for; an empty
        // log is checked at once.
        if (*c.logged)
            EXPECT_TRUE(WaitUntil([&] { return Eval(view, "return window.log;").toString() == QLatin1String(c.logged); }))
                << c.key << " " << c.mode << " logged " << Eval(view, "return window.log;").toString().toStdString();
        else
            EXPECT_EQ(Eval(view, "return window.log;").toString(), QString());
    }
}

// A click given a moment to go reaches the page no sooner, by mouse or by script, and
// not at all when called off by then; what is sent to the page without waiting for an
// answer is done before anything later.
TEST_F(PageDriverTest, PacedClickGoesNoSoonerAndPageCallsRunInOrder)
{
    ASSERT_TRUE(Show(QStringLiteral("/fixture/paced.htm"),
                     "<!DOCTYPE html><meta charset=utf-8><title>paced</title>"
                     "<script>function hit(who) { window.log = who; window.at = Date.now();"
                     " window.count = (window.count || 0) + 1; }</script>"
                     "<input id=f><button id=near onclick=\"hit('near')\">near</button>"
                     "<input id=hidden type=button style=display:none onclick=\"hit('hidden')\">"));
    driver.SetChooserOpenLimit(200);
    // hidden is out of the mouse's reach, as the click test shows, so it covers the script path.
    for (const char* key : {"near", "hidden"}) {
        Eval(view, "window.log = ''; return true;");
        // Taken before the call, in epoch milliseconds, to compare with the page's Date.now().
        const qint64 asked = QDateTime::currentMSecsSinceEpoch();
        QElapsedTimer sent;
        // The options carry a deadline 300 ms ahead and a timer that must be valid afterward, so
        // the driver has to start it.
        ASSERT_TRUE(driver.ClickButton(key, PageDriver::ById, {QDeadlineTimer(300, Qt::PreciseTimer), &sent})) << key;
        EXPECT_TRUE(sent.isValid()) << key;
        ASSERT_TRUE(WaitUntil([&] { return Eval(view, "return window.log;").toString() == QLatin1String(key); }))
            << key;
        // Both clocks count whole milliseconds.
        EXPECT_GE(qint64(Eval(view, "return window.at;").toDouble()) - asked, 299) << key;
    }

    // Called off at its moment: no click; the next one is the only one the page gets.
    Eval(view, "window.count = 0; return true;");
    // The third option returns true, which calls the click off at its 50 ms moment, so ClickButton
    // returns false.
    EXPECT_FALSE(driver.ClickButton("near", PageDriver::ById, {QDeadlineTimer(50), nullptr, [] { return true; }}));
    ASSERT_TRUE(driver.ClickButton("near", PageDriver::ById));
    ASSERT_TRUE(WaitUntil([&] { return Eval(view, "return window.count;").toInt() >= 1; }));
    // Once the second click has landed, a count of exactly 1 shows the called-off click never
    // arrived.
    EXPECT_EQ(Eval(view, "return window.count;").toInt(), 1);

    // Not waited on; the Post after it also sends without waiting, in the page's own world, so
    // Eval can see window.seen.
    driver.SetFieldValueAsync("f", PageDriver::ById, "written");
    driver.Document().Post("window.seen = document.getElementById('f').value; return true;", {},
                           DocumentRef::World::Page);
    // Call waits for an answer, and by then both earlier sends have run in order; seen holds the
    // new value only if the fill ran before the Post.
    EXPECT_EQ(FromQtText(driver.Document().Call("return document.getElementById('f').value;")), "written");
    EXPECT_EQ(FromQtText(Eval(view, "return window.seen;")), "written");
}

TEST_F(PageDriverTest, FillingPassesTextAsDataAndAMissingFieldChangesNothing)
{
    ASSERT_TRUE(Show(QStringLiteral("/fixture/fill.htm"),
                     "<!DOCTYPE html><meta charset=utf-8><title>fill</title>"
                     "<input id=field type=text><textarea id=area></textarea><div id=box>plain</div>"));
    const std::string values[] = {
        "a\"b'c\\d",
        "</script><script>window.pwned = 1</script>",
        "'); window.pwned = 1; ('",
        "\"); window.pwned = 1; (\"",
        "${window.pwned = 1}`",
        "\xE2\x80\xA8 \xE2\x80\xA9 separators",
        "emoji 😀🎉 中文 €",
        "http://item.example.com/item.htm?id=1&x=<b>",
        "100% %1 %2 %% \\u0041",
    };
    for (const std::string& value : values) {
        ASSERT_TRUE(driver.SetFieldValue("field", PageDriver::ById, value)) << value;
        EXPECT_EQ(FromQtText(Eval(view, "return document.getElementById('field').value;")), value);
        // ByNameOrId also finds an element known only by id.
        ASSERT_TRUE(driver.SetFieldValue("area", PageDriver::ByNameOrId, value + "\r\nnext\nline"));
        // The textarea stores CR LF as a lone LF, so the expected value drops the CR while the
        // other line feeds stay.
        EXPECT_EQ(FromQtText(Eval(view, "return document.getElementById('area').value;")), value + "\nnext\nline");
    }
    // No value ran as script: the page never gained the property the values try to set.
    EXPECT_FALSE(Eval(view, "return 'pwned' in window;").toBool());

    // A failed fill must leave the markup exactly as before, both for a missing id and for a div,
    // which has no value.
    const std::string before = driver.ReadPage("outerHTML");
    EXPECT_FALSE(driver.SetFieldValue("missing", PageDriver::ById, "x"));
    EXPECT_FALSE(driver.SetFieldValue("box", PageDriver::ById, "x")); // no value to write
    EXPECT_EQ(driver.ReadPage("outerHTML"), before);
}

TEST_F(PageDriverTest, SuppressedDialogsStaySuppressedOnlyUntilTheNextLoad)
{
    // The handler opens an alert, a confirm and a prompt before it sets window.after, so after is
    // set only once all three have returned.
    const QByteArray page = "<!DOCTYPE html><meta charset=utf-8><title>dialogs</title>"
                            "<button id=b onclick=\"alert('hi'); confirm('sure?'); prompt('name'); window.after = 1\">b</button>";
    ASSERT_TRUE(Show(QStringLiteral("/fixture/dialogs.htm"), page));
    driver.SetChooserOpenLimit(200);
    MessageBoxUser boxes; // closes any box that shows
    // Called on the loaded page, so it covers this page only.
    driver.SuppressScriptDialogs();
    ASSERT_TRUE(driver.ClickButton("b", PageDriver::ById));
    ASSERT_TRUE(WaitUntil([&] { return Eval(view, "return window.after === 1;").toBool(); }));
    // window.after proved the handler finished, so an empty list means none of the three opened a
    // box.
    EXPECT_TRUE(boxes.boxes.empty());

    // Reloading replaces the page, and the suppression goes with it.
    ASSERT_TRUE(WaitForLoad(view.Page(), [&] { view.Page()->triggerAction(QWebEnginePage::Reload); }));
    ASSERT_TRUE(driver.ClickButton("b", PageDriver::ById));
    ASSERT_TRUE(WaitUntil([&] { return Eval(view, "return window.after === 1;").toBool(); }));
    EXPECT_EQ(boxes.boxes.size(), 3u); // the page's own boxes are back
}

TEST_F(PageDriverTest, ReferenceFollowsTheShownPageAndReadsEmptyOnceTheViewIsGone)
{
    ASSERT_TRUE(Show(QStringLiteral("/fixture/one.htm"), "<!DOCTYPE html><title>one</title><input id=f>"));
    // The driver reads whatever page the view shows now, without attaching again.
    EXPECT_EQ(driver.ReadPage("title"), "one");
    ASSERT_TRUE(Show(QStringLiteral("/fixture/two.htm"), "<!DOCTYPE html><title>two</title>"));
    EXPECT_EQ(driver.ReadPage("title"), "two");
    // Relative to the page shown.
    ASSERT_TRUE(WaitForLoad(view.Page(), [&] { driver.NavigatePage("one.htm"); }));
    EXPECT_EQ(driver.ReadPage("title"), "one");

    // With the view closed, every read returns empty and every action reports failure.
    view.CloseView();
    EXPECT_EQ(driver.ReadPage("outerHTML"), "");
    EXPECT_EQ(driver.ReadPage("innerText"), "");
    EXPECT_EQ(driver.ReadPage("title"), "");
    EXPECT_FALSE(driver.FindElement("f", PageDriver::ById).found);
    EXPECT_FALSE(driver.SetFieldValue("f", PageDriver::ById, "x"));
    EXPECT_FALSE(driver.ClickButton("f", PageDriver::ByNameOrId));
    // These return nothing; they only need to return without reaching a page.
    driver.SuppressScriptDialogs();
    driver.NavigatePage(market.Url("/fixture/two.htm"));
    // A driver that never attached reads empty too, and attaching to null fails.
    PageDriver unattached;
    EXPECT_FALSE(unattached.AttachToWindow(nullptr));
    EXPECT_EQ(unattached.ReadPage("outerHTML"), "");
}

// The whole complaint form as the run walks it: the markers it relies on, and the
// server's record of what arrived.
TEST_F(PageDriverTest, ComplaintFormShowsTheRunsMarkersAndDeliversFieldsVerbatim)
{
    ASSERT_TRUE(LogIn(view, market));
    // Four pictures in distinct colours give each upload different bytes, which can be matched to
    // the server's record in order.
    const QString complaint = WriteTestPicture(QStringLiteral("complaint.png"), Qt::red);
    const QString set1 = WriteTestPicture(QStringLiteral("set1.png"), Qt::green);
    const QString set2 = WriteTestPicture(QStringLiteral("set2.png"), Qt::blue);
    const QString other = WriteTestPicture(QStringLiteral("other.png"), Qt::yellow);
    // The link and message hold quotes, a backslash, a closing script tag, an emoji and CR LF, so
    // the server's record shows whether they arrived byte for byte.
    const std::string link = "https://item.example.com/item.htm?id=35012345678&a=\"q\"\\</script>😀";
    const std::string message = "我的原图，请处理\r\n\"盗图\" \\ </script> 🎉";

    std::string html = driver.ReadPage("outerHTML");
    // Before the upload, the J_Urls_Complain text up to the next > holds no http value; the upload
    // fills it in, which the wait below keys on.
    EXPECT_EQ(TextBetween(html, "J_Urls_Complain", ">").find("value=http"), std::string::npos);
    ASSERT_TRUE(driver.SetFieldValue("toMemberItemUrl", PageDriver::ById, link));
    ASSERT_TRUE(Upload("J_UploaderBtn_Complain", complaint));
    // The upload completes in the page after Upload returns, so the markup is read again until the
    // value appears.
    ASSERT_TRUE(WaitUntil([&] {
        html = driver.ReadPage("outerHTML");
        return Contains(TextBetween(html, "J_Urls_Complain", ">"), "value=http");
    }));
    // The submit button's id is bidi-form- plus six characters the test does not hard-code, so
    // they are read from the markup up to the next blank and their length checked before the
    // click.
    const std::string suffix = TextBetween(html, "<BUTTON id=bidi-form-", " ");
    ASSERT_EQ(suffix.size(), 6u) << html;
    ASSERT_TRUE(WaitForLoad(view.Page(), [&] { driver.ClickButton("bidi-form-" + suffix, PageDriver::ByNameOrId); }));

    ASSERT_TRUE(driver.SetFieldValue("memberItemUrl", PageDriver::ById, "https://item.example.com/item.htm?id=1"));
    ASSERT_TRUE(driver.SetFieldValue("note", PageDriver::ById, message));
    ASSERT_TRUE(Upload("J_UploaderBtn_Highlights", set1));
    ASSERT_TRUE(Upload("J_UploaderBtn_Highlights", set2));
    ASSERT_TRUE(Upload("J_UploaderBtn_Other", other));
    std::vector<std::string> sets, others;
    ASSERT_TRUE(WaitUntil([&] {
        html = driver.ReadPage("outerHTML");
        // Splitting each queue's markup at "></LI>" gives one piece per slot plus the tail. The
        // wait ends when both queues have more than four pieces and the second highlight and first
        // other piece hold an image link.
        sets = Split(TextBetween(html, "J_UploaderQueue_Highlights", ">其它凭证"), "></LI>");
        others = Split(TextBetween(html, "J_UploaderQueue_Other", ">留言"), "></LI>");
        return sets.size() > 4 && others.size() > 4 && Contains(sets[1], "://img") && Contains(others[0], "://img");
    })) << html;
    // Six pieces are five slots plus the tail: the first two highlight slots are filled and slots
    // three to five are empty, while the other queue has only its first slot filled.
    EXPECT_EQ(sets.size(), 6u);
    EXPECT_TRUE(Contains(sets[0], "://img"));
    for (int k : {2, 3, 4})
        EXPECT_FALSE(Contains(sets[k], "://img")) << k;
    for (int k : {1, 2, 3, 4})
        EXPECT_FALSE(Contains(others[k], "://img")) << k;
    // The final step has its own submit id, read again from the current markup.
    const std::string lastSuffix = TextBetween(html, "<BUTTON id=bidi-form-", " ");
    ASSERT_EQ(lastSuffix.size(), 6u);
    ASSERT_TRUE(WaitForLoad(view.Page(), [&] { driver.ClickButton("bidi-form-" + lastSuffix, PageDriver::ByNameOrId); }));
    EXPECT_TRUE(Contains(driver.ReadPage("innerText"), "，您已提交成功"));

    // The server keeps the first step's post apart from the final submission; posts[0] holds the
    // first step's fields.
    const QJsonObject state = market.State();
    const QJsonObject first = state[QStringLiteral("posts")].toArray()[0].toObject()[QStringLiteral("fields")].toObject();
    EXPECT_EQ(FromQtText(first[QStringLiteral("toMemberItemUrl")].toString()), link);
    const QJsonArray submissions = state[QStringLiteral("submissions")].toArray();
    ASSERT_EQ(submissions.size(), 1);
    const QJsonObject fields = submissions[0].toObject()[QStringLiteral("fields")].toObject();
    EXPECT_EQ(FromQtText(fields[QStringLiteral("note")].toString()), message); // line break sent as CR LF
    // Two highlights and one other, matching the uploads.
    EXPECT_EQ(fields[QStringLiteral("highlights")].toArray().size(), 2);
    EXPECT_EQ(fields[QStringLiteral("others")].toArray().size(), 1);
    const QString files[] = {complaint, set1, set2, other};
    // Uploads are numbered from 1 in the order sent, so upload n must hold the bytes of files[n -
    // 1].
    for (int n = 1; n <= 4; ++n)
        EXPECT_EQ(market.UploadBytes(n), ReadFileBytes(files[n - 1])) << n;

    // The history page lists the accepted item after the numbers already there.
    ASSERT_TRUE(WaitForLoad(view.Page(), [&] { driver.NavigatePage(market.Url(Marketplace::HistoryPath)); }));
    // The new entry follows the existing one on the next line, joined by CR LF as innerText gives
    // it.
    EXPECT_TRUE(Contains(driver.ReadPage("innerText"), "商品编号:36098765432 2012-06-18 21:40 图片盗用 处理中\r\n商品编号:35012345678 2012-05-01"));
}

TEST_F(PageDriverTest, ScenariosChangeWhatTheMarketplaceAnswers)
{
    ASSERT_TRUE(LogIn(view, market));
    // Under expired-login, the complaint page has the username field and lacks the complaint
    // field.
    ASSERT_TRUE(market.SetScenario(QStringLiteral("expired-login")));
    ASSERT_TRUE(WaitForLoad(view.Page(), [&] { driver.NavigatePage(market.Url(Marketplace::ComplaintPath)); }));
    EXPECT_TRUE(driver.FindElement("TPL_username", PageDriver::ById).found);
    EXPECT_FALSE(driver.FindElement("toMemberItemUrl", PageDriver::ById).found);
    // Passing null for expired-login takes it away before submit-fails is set.
    ASSERT_TRUE(market.SetScenario(QStringLiteral("expired-login"), QJsonValue::Null));

    // A final page without the success text.
    ASSERT_TRUE(market.SetScenario(QStringLiteral("submit-fails")));
    ASSERT_TRUE(WaitForLoad(view.Page(), [&] { driver.NavigatePage(market.Url(Marketplace::ComplaintPath)); }));
    ASSERT_TRUE(driver.SetFieldValue("toMemberItemUrl", PageDriver::ById, "12345"));
    ASSERT_TRUE(Upload("J_UploaderBtn_Complain", WriteTestPicture(QStringLiteral("c.png"), Qt::gray)));
    std::string html;
    ASSERT_TRUE(WaitUntil([&] {
        html = driver.ReadPage("outerHTML");
        return Contains(TextBetween(html, "J_Urls_Complain", ">"), "value=http");
    }));
    // Two submits are clicked, each with the button id read from the page it is on.
    ASSERT_TRUE(WaitForLoad(view.Page(), [&] {
        driver.ClickButton("bidi-form-" + TextBetween(html, "<BUTTON id=bidi-form-", " "), PageDriver::ByNameOrId);
    }));
    // Read again because the second page carries its own button id.
    html = driver.ReadPage("outerHTML");
    ASSERT_TRUE(WaitForLoad(view.Page(), [&] {
        driver.ClickButton("bidi-form-" + TextBetween(html, "<BUTTON id=bidi-form-", " "), PageDriver::ByNameOrId);
    }));
    const std::string text = driver.ReadPage("innerText");
    EXPECT_TRUE(Contains(text, "提交失败")) << text;
    EXPECT_FALSE(Contains(text, "，您已提交成功"));
    // The server records the first submission as not successful.
    EXPECT_FALSE(market.State()[QStringLiteral("submissions")].toArray()[0].toObject()[QStringLiteral("success")].toBool());
}

} // namespace
