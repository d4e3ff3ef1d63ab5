#include "browser/PageDriver.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <QWebEngineView>

#include "browser/BrowserPage.h"
#include "browser/ClickSpotScript.h"
#include "browser/UserClick.h"
#include "base/EventPump.h"
#include "base/TextCodec.h"

namespace {

constexpr int PaintWaitLimitMs = 1000;
constexpr int OneFrameMs = 16;
constexpr int TwoFramesMs = 34;

#define FIND_ELEMENT                                                                          \
    "function find(key, mode) {\n"                                                            \
    "  if (typeof key !== 'string' || key === '') return null;\n"                             \
    "  if (mode !== 1) return document.getElementById(key);\n"                                \
    "  var all = document.getElementsByTagName('*');\n"                                       \
    "  for (var i = 0; i < all.length; ++i)\n"                                                \
    "    if (all[i].getAttribute('name') === key || all[i].id === key) return all[i];\n"      \
    "  return null;\n"                                                                        \
    "}\n"

const char* const ExistsScript = FIND_ELEMENT "return find(args[0], args[1]) !== null;";

const char* const SetValueScript = FIND_ELEMENT
    "var element = find(args[0], args[1]);\n"
    "if (!element || !('value' in element)) return false;\n"
    "element.value = args[2];\n"
    "return true;";

// Where a mouse click would land on the element, in CSS pixels of the viewport; or that
// it takes a script click, the mouse not reaching it. A document not yet seen drawn asks
// for two frames, after which it has been.
const char* const ClickSpotScript = FIND_ELEMENT
    "var element = find(args[0], args[1]);\n"
    "if (!element) return null;\n"
    CLICK_SPOT_SCRIPT
    "if (!reachable) return {how: 'script'};\n"
    "if (window.paintedFrame !== undefined) return {how: 'mouse', x: x, y: y, drawn: true};\n"
    "var token = String(Math.random());\n"
    "requestAnimationFrame(function () { requestAnimationFrame(function () { window.paintedFrame = token; }); });\n"
    "return {how: 'mouse', x: x, y: y, token: token, drawn: false};";

const char* const ReadyStateScript =
    "var state = document.readyState;\n"
    "if (state === 'complete' && window.paintedFrame === undefined)\n"
    "  requestAnimationFrame(function () { requestAnimationFrame(function () {\n"
    "    if (window.paintedFrame === undefined) window.paintedFrame = 'loaded';\n"
    "  }); });\n"
    "return state;";

// Set two frames after the click spot was measured: the page has been drawn since.
const char* const PaintedScript = "return window.paintedFrame === args[0];";

const char* const ScriptClickScript = FIND_ELEMENT
    "var element = find(args[0], args[1]);\n"
    "if (!element) return false;\n"
    "element.click();\n"
    "return true;";

const char* const InnerTextScript = "var root = document.documentElement;\nreturn root ? root.innerText : null;";


// The old control's serialisation, on which the run's markers depend.
#define SERIALISER \
    "var VOID = ' AREA BASE BASEFONT BGSOUND BR COL EMBED FRAME HR IMG INPUT KEYGEN LINK META PARAM SOURCE TRACK WBR ';\n" \
    "var RAW = ' SCRIPT STYLE XMP IFRAME NOEMBED NOFRAMES PLAINTEXT NOSCRIPT ';\n" \
    "function listed(list, tag) { return list.indexOf(' ' + tag + ' ') >= 0; }\n" \
    "function text(s) {\n" \
    "  return s.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/\\u00a0/g, '&nbsp;');\n" \
    "}\n" \
    "function attribute(name, value) {\n" \
    "  value = value.replace(/&/g, '&amp;');\n" \
    "  if (value !== '' && !/[ \\t\\n\\r\\f\"'=<>`]/.test(value)) return ' ' + name + '=' + value;\n" \
    "  return ' ' + name + '=\"' + value.replace(/\"/g, '&quot;') + '\"';\n" \
    "}\n" \
    "function liveValue(element) {\n" \
    "  if (element.tagName !== 'INPUT') return null;\n" \
    "  var type = (element.getAttribute('type') || '').toLowerCase();\n" \
    "  return type === 'checkbox' || type === 'radio' ? null : element.value;\n" \
    "}\n" \
    "function children(parent, out) {\n" \
    "  for (var node = parent.firstChild; node; node = node.nextSibling) {\n" \
    "    if (node.nodeType === 1) element(node, out);\n" \
    "    else if (node.nodeType === 3) out.push(text(node.data));\n" \
    "    else if (node.nodeType === 8) out.push('<!--' + node.data + '-->');\n" \
    "  }\n" \
    "}\n" \
    "function element(node, out) {\n" \
    "  var tag = node.tagName.toUpperCase();\n" \
    "  out.push('<' + tag);\n" \
    "  var id = node.getAttribute('id');\n" \
    "  if (id !== null) out.push(attribute('id', id));\n" \
    "  var live = liveValue(node), valueDone = false;\n" \
    "  for (var i = 0; i < node.attributes.length; ++i) {\n" \
    "    var a = node.attributes[i];\n" \
    "    if (a.name === 'id') continue;\n" \
    "    if (a.name === 'value' && live !== null) {\n" \
    "      valueDone = true;\n" \
    "      if (live !== '') out.push(attribute('value', live));\n" \
    "      continue;\n" \
    "    }\n" \
    "    out.push(attribute(a.name, a.value));\n" \
    "  }\n" \
    "  if (live !== null && !valueDone && live !== '') out.push(attribute('value', live));\n" \
    "  out.push('>');\n" \
    "  if (listed(VOID, tag)) return;\n" \
    "  if (tag === 'TEXTAREA') out.push(text(node.value));\n" \
    "  else if (listed(RAW, tag)) out.push(node.textContent);\n" \
    "  else children(node, out);\n" \
    "  out.push('</' + tag + '>');\n" \
    "}\n" \

const char* const OuterHtmlScript = SERIALISER
    "var root = document.documentElement;\n"
    "if (!root) return null;\n"
    "var out = [];\n"
    "element(root, out);\n"
    "return out.join('');";

// One element alone, in the same form, found as the actions find it; "" when there is
// no such element.
const char* const ElementHtmlScript = SERIALISER FIND_ELEMENT
    "if (!document.documentElement) return null;\n"
    "var one = find(args[0], args[1]);\n"
    "if (!one) return '';\n"
    "var out = [];\n"
    "element(one, out);\n"
    "return out.join('');";

#undef SERIALISER
#undef FIND_ELEMENT

// Defined in the page's own world, where the page's scripts look them up.
const char* const SuppressDialogsScript =
    "window.alert = function alert() { return; };\n"
    "window.confirm = function confirm() { return; };\n"
    "window.prompt = function prompt() { return; };\n"
    "window.showModalDialog = function showModalDialog() { return; };\n"
    "return true;";

std::string WithCrLf(const QString& text)
{
    QString lines = text;
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    lines.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    lines.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return FromQt(lines);
}

// The click's chooser opens a few milliseconds later, from the event loop; wait for it
// to end, or until the limit shows that none is coming.
void WaitForChooser(BrowserPage* page, int finishedBefore, int limitMs)
{
    if (!page || page->ChoosersFinished() != finishedBefore)
        return;
    QPointer<BrowserPage> guard(page);
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    auto quitUnlessOpen = [&loop, guard] {
        if (!guard || !guard->ChooserOpen())
            loop.quit();
    };
    QObject::connect(&limit, &QTimer::timeout, &loop, quitUnlessOpen);
    QObject::connect(page, &QWebEnginePage::loadStarted, &loop, quitUnlessOpen);
    QObject::connect(page, &BrowserPage::chooserFinished, &loop, &QEventLoop::quit);
    QObject::connect(page, &QObject::destroyed, &loop, &QEventLoop::quit);
    limit.start(limitMs);
    loop.exec();
}

} // namespace

bool PageDriver::AttachToWindow(QWidget* window)
{
    const int callLimit = document_.CallLimit();
    document_.Release();
    const bool found = HtmlDocument::DocumentFromWindow(HtmlDocument::FindServerWindow(window), document_);
    document_.SetCallLimit(callLimit);
    return found;
}

std::optional<std::string> PageDriver::ReadElement(const PageKey& key) const
{
    return ReadElements({key}).front();
}

std::vector<std::optional<std::string>> PageDriver::ReadElements(const std::vector<PageKey>& keys) const
{
    std::vector<PendingCall> reads;
    for (const PageKey& key : keys)
        reads.push_back(document_.Start(ElementHtmlScript, QJsonArray{ToQt(key.key), key.mode}));
    std::vector<std::optional<std::string>> markups;
    for (const PendingCall& read : reads) {
        const QVariant markup = read.Result();
        markups.push_back(markup.typeId() == QMetaType::QString ? std::optional(FromQt(markup.toString()))
                                                                 : std::nullopt);
    }
    return markups;
}

std::string PageDriver::ReadPage(const std::string& kind) const
{
    if (kind == "outerHTML")
        return document_.CallText(OuterHtmlScript);
    if (kind == "innerText") {
        const QVariant text = document_.Call(InnerTextScript);
        return text.typeId() == QMetaType::QString ? WithCrLf(text.toString()) : std::string();
    }
    return document_.Property(kind);
}

PageElement PageDriver::FindElement(const std::string& key, int mode) const
{
    PageElement element{key, mode, false};
    element.found = document_.Call(ExistsScript, QJsonArray{ToQt(key), mode}).toBool();
    return element;
}

std::vector<bool> PageDriver::FindElements(const std::vector<PageKey>& keys) const
{
    std::vector<PendingCall> looks;
    for (const PageKey& key : keys)
        looks.push_back(document_.Start(ExistsScript, QJsonArray{ToQt(key.key), key.mode}));
    std::vector<bool> found;
    for (const PendingCall& look : looks)
        found.push_back(look.Result().toBool());
    return found;
}

bool PageDriver::SetFieldValue(const std::string& key, int mode, const std::string& value) const
{
    return document_.Call(SetValueScript, QJsonArray{ToQt(key), mode, ToQt(value)}).toBool();
}

void PageDriver::SetFieldValueAsync(const std::string& key, int mode, const std::string& value) const
{
    document_.Post(SetValueScript, QJsonArray{ToQt(key), mode, ToQt(value)});
}

bool PageDriver::ClickButton(const std::string& key, int mode, const ClickPace& pace) const
{
    DelayWithEvents(int(pace.sendAt.remainingTime()) - LookAheadMs);
    const QJsonArray args{ToQt(key), mode};
    const QVariantMap spot = document_.Call(ClickSpotScript, args).toMap();
    const QString how = spot.value(QStringLiteral("how")).toString();
    if (how == QLatin1String("script")) {
        DelayWithEvents(int(pace.sendAt.remainingTime()));
        if (pace.calledOff && pace.calledOff())
            return false;
        if (pace.sent)
            pace.sent->start();
        return document_.Call(ScriptClickScript, args).toBool();
    }
    if (how != QLatin1String("mouse"))
        return false;
    // Right after a load the engine drops input until the new page has been drawn.
    const QJsonArray token{spot.value(QStringLiteral("token")).toString()};
    // Two frames take about 33 ms: the first look comes after them, so one call
    // usually finds the token; later looks come a frame apart. A document seen drawn
    // before (by an earlier click, or after its load completed) takes input at once.
    if (!spot.value(QStringLiteral("drawn")).toBool()) {
        QElapsedTimer painted;
        painted.start();
        DelayWithEvents(TwoFramesMs);
        while (!document_.Call(PaintedScript, token).toBool() && painted.elapsed() < PaintWaitLimitMs &&
               !document_.IsEmpty())
            DelayWithEvents(OneFrameMs);
    }
    DelayWithEvents(int(pace.sendAt.remainingTime()));
    // Looked up only now: events ran meanwhile, and the view may have gone.
    QWebEngineView* view = document_.View();
    if (!view)
        return false;
    if (!view->focusProxy())
        return document_.Call(ScriptClickScript, args).toBool();
    auto* page = qobject_cast<BrowserPage*>(view->page());
    const int finishedBefore = page ? page->ChoosersFinished() : 0;
    if (pace.calledOff && pace.calledOff())
        return false;
    if (pace.sent)
        pace.sent->start();
    SendUserClick(view, QPointF(spot.value(QStringLiteral("x")).toDouble(), spot.value(QStringLiteral("y")).toDouble()));
    WaitForChooser(page, finishedBefore, chooserOpenLimitMs_);
    return true;
}

void PageDriver::SuppressScriptDialogs() const
{
    document_.Call(SuppressDialogsScript, {}, DocumentRef::World::Page);
}

PendingCall PageDriver::StartReadyStateRead(const DocumentRef& document)
{
    return document.Start(ReadyStateScript);
}

void PageDriver::NavigatePage(const std::string& url) const
{
    QWebEnginePage* page = document_.Page();
    if (!page || url.empty())
        return;
    if (auto* ours = qobject_cast<BrowserPage*>(page))
        ours->NoteLoadRequested();
    page->load(page->url().resolved(QUrl(ToQt(url), QUrl::TolerantMode)));
}
