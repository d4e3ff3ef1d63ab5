#pragma once

#include <QElapsedTimer>
#include <QJsonArray>
#include <QPointer>
#include <QVariant>
#include <functional>
#include <memory>
#include <string>

class QWebEnginePage;
class QWebEngineView;
class QWidget;

// A page script under way (DocumentRef::Start) whose answer is taken when needed, so
// the caller can do other things, or wait out a pause, while the page works on it.
class PendingCall {
public:
    // No call at all: its result is invalid.
    PendingCall() = default;

    // The function's result, as DocumentRef::Call gives it. Waits for it (events keep
    // running) until the call limit, counted from the start, has passed.
    QVariant Result() const;

private:
    friend class DocumentRef;
    struct Answer;
    std::shared_ptr<Answer> answer_;
    QPointer<QWebEnginePage> page_;
    QElapsedTimer started_;
    int limitMs_ = 0;
};

// A reference to the document a browser view shows. It is bound to the view rather
// than to one page load: every read or call reaches the page shown at that moment,
// and once the view is gone the reference reads empty.
class DocumentRef {
public:
    // Where a call runs: beside the page's own scripts (sees and changes their
    // globals) or in a world of its own (the page cannot tamper with it).
    enum class World { Page, Isolated };

    DocumentRef() = default;
    explicit DocumentRef(QWebEngineView* view);

    bool IsEmpty() const;
    void Release() { view_.clear(); }
    QWebEngineView* View() const;
    QWebEnginePage* Page() const;

    // Runs `function (args) { body }` in the page with args handed over as JSON data
    // (never pasted into the code) and returns the function's result: a string,
    // number, bool, list or map. Invalid for an empty reference, a failed call or a
    // page that did not answer within CallLimit (events keep running meanwhile).
    QVariant Call(const char* body, const QJsonArray& args = {}, World world = World::Isolated) const;
    // Starts the same call and returns at once. Calls on one page run in the order
    // they were started, whichever world they run in: a later call sees what an
    // earlier one did, answered or not.
    PendingCall Start(const char* body, const QJsonArray& args = {}, World world = World::Isolated) const;
    // Starts the call and leaves its answer unread.
    void Post(const char* body, const QJsonArray& args = {}, World world = World::Isolated) const
    {
        Start(body, args, world);
    }
    // Starts the same call and hands its result to `answer` later, on this thread, once:
    // when the page answers, or invalid once CallLimit has passed (no page: at the next
    // turn of the event loop). Nothing waits meanwhile. Once `context` is gone, `answer`
    // is never called.
    void Ask(const char* body, const QJsonArray& args, QObject* context,
             std::function<void(const QVariant&)> answer, World world = World::Isolated) const;
    // Call's result as text; empty unless the function returned a string.
    std::string CallText(const char* body, const QJsonArray& args = {}, World world = World::Isolated) const;
    // The document's own property of that name when it is a string, else empty.
    std::string Property(const std::string& name) const;

    static constexpr int DefaultCallLimitMs = 5000;
    void SetCallLimit(int ms) { callLimitMs_ = ms; }
    int CallLimit() const { return callLimitMs_; }

private:
    QPointer<QWebEngineView> view_;
    int callLimitMs_ = DefaultCallLimitMs;
};

// Finds the document shown under a window.
class HtmlDocument {
public:
    // The browser view that is the window itself or the first one depth-first among
    // its descendants; null when there is none.
    static QWidget* FindServerWindow(QWidget* window);
    // Fills document with a reference to what server shows; false (reference left
    // empty) when server is not a browser view.
    static bool DocumentFromWindow(QWidget* server, DocumentRef& document);

    // The script source that runs `function (args) { body }` on these arguments.
    // The arguments are JSON with every non-ASCII character escaped, so no text
    // can end a string or a script early.
    static QString ScriptCall(const char* body, const QJsonArray& args);
};
