#include "browser/HtmlDocument.h"

#include <QEventLoop>
#include <QJsonDocument>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>
#include <QtDebug>
#include <memory>
#include <utility>

#include "base/TextCodec.h"

QWidget* HtmlDocument::FindServerWindow(QWidget* window)
{
    if (!window)
        return nullptr;
    if (qobject_cast<QWebEngineView*>(window))
        return window;
    for (QObject* child : window->children()) {
        if (!child->isWidgetType())
            continue;
        if (QWidget* found = FindServerWindow(static_cast<QWidget*>(child)))
            return found;
    }
    return nullptr;
}

bool HtmlDocument::DocumentFromWindow(QWidget* server, DocumentRef& document)
{
    auto* view = qobject_cast<QWebEngineView*>(server);
    if (!view)
        return false;
    document = DocumentRef(view);
    return true;
}

QString HtmlDocument::ScriptCall(const char* body, const QJsonArray& args)
{
    const QString json = QString::fromUtf8(QJsonDocument(args).toJson(QJsonDocument::Compact));
    QString escaped;
    escaped.reserve(json.size());
    for (const QChar c : json) {
        // Only string contents can hold non-ASCII, so \u escapes keep the JSON's meaning.
        if (c.unicode() < 0x7F)
            escaped += c;
        else
            escaped += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
    }
    return QStringLiteral("(function (args) {\n%1\n})(%2);").arg(QString::fromUtf8(body), escaped);
}

DocumentRef::DocumentRef(QWebEngineView* view) : view_(view) {}

QWebEngineView* DocumentRef::View() const
{
    return view_.data();
}

bool DocumentRef::IsEmpty() const
{
    return view_.isNull();
}

QWebEnginePage* DocumentRef::Page() const
{
    return view_ ? view_->page() : nullptr;
}

// Where the answer lands, also when it comes after the caller has given up on it.
struct PendingCall::Answer {
    QVariant result;
    bool done = false;
    QEventLoop* loop = nullptr;
};

QVariant PendingCall::Result() const
{
    if (!answer_)
        return {};
    const qint64 left = limitMs_ - started_.elapsed();
    if (!answer_->done && left > 0 && page_) {
        QEventLoop loop;
        QTimer limit;
        limit.setSingleShot(true);
        QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
        QObject::connect(page_, &QObject::destroyed, &loop, &QEventLoop::quit);
        limit.start(int(left));
        QEventLoop* outer = std::exchange(answer_->loop, &loop);
        loop.exec();
        answer_->loop = outer;
    }
    if (!answer_->done) {
        qWarning("page script gave no answer within %d ms", limitMs_);
        return {};
    }
    return answer_->result;
}

PendingCall DocumentRef::Start(const char* body, const QJsonArray& args, World world) const
{
    PendingCall call;
    QWebEnginePage* page = Page();
    if (!page)
        return call;
    call.answer_ = std::make_shared<PendingCall::Answer>();
    call.page_ = page;
    call.limitMs_ = callLimitMs_;
    call.started_.start();
    const quint32 worldId = world == World::Page ? QWebEngineScript::MainWorld : QWebEngineScript::ApplicationWorld;
    page->runJavaScript(HtmlDocument::ScriptCall(body, args), worldId, [answer = call.answer_](const QVariant& result) {
        answer->result = result;
        answer->done = true;
        if (answer->loop)
            answer->loop->quit();
    });
    return call;
}

void DocumentRef::Ask(const char* body, const QJsonArray& args, QObject* context,
                      std::function<void(const QVariant&)> answer, World world) const
{
    // Whichever comes first, the page's answer or the limit, is the answer.
    struct Asked {
        QPointer<QObject> context;
        std::function<void(const QVariant&)> answer;
        void Give(const QVariant& result)
        {
            if (!answer || !context)
                return;
            auto once = std::move(answer);
            answer = nullptr;
            once(result);
        }
    };
    auto asked = std::make_shared<Asked>(Asked{context, std::move(answer)});
    QWebEnginePage* page = Page();
    if (!page) {
        QTimer::singleShot(0, context, [asked] { asked->Give({}); });
        return;
    }
    const quint32 worldId = world == World::Page ? QWebEngineScript::MainWorld : QWebEngineScript::ApplicationWorld;
    page->runJavaScript(HtmlDocument::ScriptCall(body, args), worldId,
                        [asked](const QVariant& result) { asked->Give(result); });
    QTimer::singleShot(callLimitMs_, context, [asked] { asked->Give({}); });
}

QVariant DocumentRef::Call(const char* body, const QJsonArray& args, World world) const
{
    return Start(body, args, world).Result();
}

std::string DocumentRef::CallText(const char* body, const QJsonArray& args, World world) const
{
    const QVariant result = Call(body, args, world);
    return result.typeId() == QMetaType::QString ? FromQt(result.toString()) : std::string();
}

std::string DocumentRef::Property(const std::string& name) const
{
    // The page's world, so that properties its scripts put on the document are seen too.
    return CallText("var value = document[args[0]];\nreturn typeof value === 'string' ? value : null;",
                    QJsonArray{ToQt(name)}, World::Page);
}
