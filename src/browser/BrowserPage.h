#pragma once

#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWebEnginePage>
#include <functional>

class QDialog;
class QEventLoop;
class QWebEngineCertificateError;
class QWebEngineLoadingInfo;

// The page of the embedded browser. Besides showing pages it is where the run meets
// the page's own dialogs: the file chooser an upload button opens, and the script
// boxes (alert, confirm, prompt) and certificate warnings a page raises.
//
// File chooser hand-over. Qt asks for the chosen files synchronously, so a chooser
// that expects an automatic answer waits for it in a nested event loop (with a limit)
// until someone calls AnswerChooser. Whether an answer is coming is asked of the
// function given to SetChooserAnswerExpected (the upload driver: "a path is
// pending"); without one, or when it says no, the real file dialog opens for the user.
// A chooser opens a few milliseconds after the click that asked for it, inside
// whatever event loop is running then; an answering timer tick must therefore look
// at ChooserWaiting() and come back later while it is false.
//
// Dialogs and the engine. The engine asks for a script box or a chooser in a call
// that returns with the answer, so each dialog (and each wait for an automatic
// answer) runs a nested event loop inside that call, on this page. Deleting the page
// or its view then would pull them from under the call; whoever deletes them asks
// DialogOpen() first and, while it holds, closes the dialogs with CloseDialogs and
// waits for dialogsEnded. The page builds these dialogs itself so that it can close them.
class BrowserPage : public QWebEnginePage {
    Q_OBJECT
public:
    explicit BrowserPage(QWebEngineProfile* profile, QObject* parent = nullptr);
    ~BrowserPage() override;

    // A load has been asked for or is running and has not finished yet. The engine
    // starts a requested load a little later, so until it has, the old document's
    // "complete" must not count for the new page.
    bool LoadInProgress() const { return loadRequested_ || loading_; }
    // Called by whoever asks this page to load a URL.
    void NoteLoadRequested() { loadRequested_ = true; }
    // Why the last load of the main document failed: "HTTP " and the status for an
    // answer of 400 or above, else the engine's error text; empty when it loaded (or
    // is still loading).
    QString LastLoadFailure() const { return lastLoadFailure_; }
    // That failure may well pass if the page is asked for again a little later: a
    // server error (HTTP 500, 502, 503, 504), a connection reset, refused or closed, a time-out.
    bool LastLoadFailurePasses() const { return lastLoadFailurePasses_; }
    // Loads of the main document the engine has started on this page so far: a click
    // that changed it shows as a change of this count.
    int LoadsStarted() const { return loadsStarted_; }

    // The view's Silent property: the page's console messages (script errors) are dropped.
    void SetSilent(bool silent) { silent_ = silent; }
    bool IsSilent() const { return silent_; }

    // Asked before the page goes to another address of its own accord (a link clicked, a
    // script, a redirect): false keeps it where it is, and whoever set the gate loads the
    // address later. None: every navigation goes.
    using NavigationGate = std::function<bool(const QUrl& url, NavigationType type, bool isMainFrame)>;
    void SetNavigationGate(NavigationGate gate) { navigationGate_ = std::move(gate); }

    void SetChooserAnswerExpected(std::function<bool()> expected) { answerExpected_ = std::move(expected); }
    // How long a chooser waits for AnswerChooser before it ends as cancelled.
    static constexpr int DefaultChooserWaitLimitMs = 30000;
    void SetChooserWaitLimit(int ms) { chooserWaitLimitMs_ = ms; }
    int ChooserWaitLimit() const { return chooserWaitLimitMs_; }
    // A chooser of this page is waiting for AnswerChooser.
    bool ChooserWaiting() const { return waitingForAnswer_; }
    // Answers the waiting chooser with these files (an empty list cancels it);
    // false when this page has no chooser waiting.
    bool AnswerChooser(const QStringList& files);
    // A chooser of either kind (waiting for an answer, or the real dialog) is open.
    bool ChooserOpen() const { return chooserOpen_; }
    // Choosers of this page that have ended (answered, cancelled or given up).
    int ChoosersFinished() const { return choosersFinished_; }

    // While on (a run is active), script boxes close at once without showing:
    // alert returns, confirm and prompt answer "cancel", a leave-page prompt answers
    // "leave"; certificate errors are rejected. While off they behave as the browser's own.
    void SetPopupsSuppressed(bool suppressed) { popupsSuppressed_ = suppressed; }
    bool PopupsSuppressed() const { return popupsSuppressed_; }

    // The text the engine asks a leave-page (beforeunload) prompt with.
    static QString LeavePagePrompt();
    // A dialog of this page (script box, file dialog, or a chooser waiting for its
    // automatic answer) is running its loop.
    bool DialogOpen() const { return nestedLoops_ > 0; }
    // Ends every open dialog of this page as cancelled, and cancels at once any the
    // page asks for from now on: the page is going. Their loops return as soon as
    // control comes back to them; dialogsEnded follows.
    void CloseDialogs();

signals:
    void chooserOpened();
    void chooserFinished();
    // The last open dialog's loop has returned. Emitted inside the engine's call that
    // asked for the dialog: act on it through a queued connection.
    void dialogsEnded();

protected:
    QStringList chooseFiles(FileSelectionMode mode, const QStringList& oldFiles,
                            const QStringList& acceptedMimeTypes) override;
    void javaScriptAlert(const QUrl& securityOrigin, const QString& msg) override;
    bool javaScriptConfirm(const QUrl& securityOrigin, const QString& msg) override;
    bool javaScriptPrompt(const QUrl& securityOrigin, const QString& msg, const QString& defaultValue,
                          QString* result) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int lineNumber,
                                  const QString& sourceID) override;
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;

private:
    class NestedLoop;
    void OnCertificateError(const QWebEngineCertificateError& error);
    void OnLoadingChanged(const QWebEngineLoadingInfo& info);
    QStringList WaitForAnswer(FileSelectionMode mode);
    QStringList ChooseWithDialog(FileSelectionMode mode, const QStringList& oldFiles,
                                 const QStringList& acceptedMimeTypes);
    // Runs a dialog of this page modally; Rejected at once while the page is closing.
    int RunDialog(QDialog& dialog);
    QWidget* DialogParent() const;

    bool silent_ = false;
    bool loadRequested_ = false;
    bool loading_ = false;
    QString lastLoadFailure_;
    bool lastLoadFailurePasses_ = false;
    int loadsStarted_ = 0;
    bool popupsSuppressed_ = false;
    std::function<bool()> answerExpected_;
    NavigationGate navigationGate_;
    int chooserWaitLimitMs_ = DefaultChooserWaitLimitMs;
    bool chooserOpen_ = false;
    bool waitingForAnswer_ = false;
    bool answered_ = false;
    QStringList answer_;
    QEventLoop* chooserLoop_ = nullptr;
    int choosersFinished_ = 0;
    int nestedLoops_ = 0;
    QList<QPointer<QDialog>> dialogs_;
    bool closing_ = false;
};
