#include "browser/BrowserPage.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QWebEngineCertificateError>
#include <QWebEngineLoadingInfo>
#include <QWebEngineView>

#include "base/ActivityLog.h"
#include "browser/PageDialogs.h"

// Counts one running dialog loop of the page for as long as it lives.
class BrowserPage::NestedLoop {
public:
    explicit NestedLoop(BrowserPage* page) : page_(page) { ++page->nestedLoops_; }
    ~NestedLoop()
    {
        // The page may have been deleted from under the loop by someone who did not ask.
        if (page_ && --page_->nestedLoops_ == 0)
            emit page_->dialogsEnded();
    }
    NestedLoop(const NestedLoop&) = delete;
    NestedLoop& operator=(const NestedLoop&) = delete;

private:
    QPointer<BrowserPage> page_;
};

BrowserPage::BrowserPage(QWebEngineProfile* profile, QObject* parent) : QWebEnginePage(profile, parent)
{
    connect(this, &QWebEnginePage::certificateError, this, &BrowserPage::OnCertificateError);
    connect(this, &QWebEnginePage::loadStarted, this, [this] {
        loadRequested_ = false;
        loading_ = true;
        ++loadsStarted_;
    });
    connect(this, &QWebEnginePage::loadFinished, this, [this] {
        loadRequested_ = false;
        loading_ = false;
    });
    connect(this, &QWebEnginePage::loadingChanged, this, &BrowserPage::OnLoadingChanged);
}

BrowserPage::~BrowserPage()
{
    if (chooserLoop_)
        chooserLoop_->quit();
}

bool BrowserPage::AnswerChooser(const QStringList& files)
{
    if (!waitingForAnswer_ || answered_)
        return false;
    answer_ = files;
    answered_ = true;
    if (chooserLoop_)
        chooserLoop_->quit();
    return true;
}

QStringList BrowserPage::chooseFiles(FileSelectionMode mode, const QStringList& oldFiles,
                                     const QStringList& acceptedMimeTypes)
{
    // A second chooser while one waits (only a page script could ask for that) is
    // cancelled, as is any chooser of a page that is closing.
    if (chooserOpen_ || closing_)
        return {};
    chooserOpen_ = true;
    const bool automatic = answerExpected_ && answerExpected_();
    if (automatic) {
        waitingForAnswer_ = true;
        answered_ = false;
        answer_.clear();
    }
    QPointer<BrowserPage> self(this);
    emit chooserOpened();
    const QStringList files = automatic ? WaitForAnswer(mode) : ChooseWithDialog(mode, oldFiles, acceptedMimeTypes);
    if (!self) // deleted while the chooser was open
        return {};
    chooserOpen_ = false;
    ++choosersFinished_;
    emit chooserFinished();
    return files;
}

QStringList BrowserPage::WaitForAnswer(FileSelectionMode mode)
{
    if (!answered_ && !closing_) {
        QEventLoop loop;
        QTimer limit;
        limit.setSingleShot(true);
        connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
        limit.start(chooserWaitLimitMs_);
        chooserLoop_ = &loop;
        QPointer<BrowserPage> self(this);
        {
            const NestedLoop nested(this);
            loop.exec();
        }
        if (!self)
            return {};
        chooserLoop_ = nullptr;
    }
    waitingForAnswer_ = false;
    if (!answered_) {
        if (!closing_)
            AppendLog("    文件选择框无人应答，已取消");
        return {};
    }
    answered_ = false;
    QStringList files = answer_;
    answer_.clear();
    if (mode == FileSelectOpen && files.size() > 1)
        files = files.mid(0, 1);
    return files;
}

QStringList BrowserPage::ChooseWithDialog(FileSelectionMode mode, const QStringList& oldFiles,
                                          const QStringList& acceptedMimeTypes)
{
    QFileDialog dialog(DialogParent());
    PrepareFileDialog(dialog, mode, oldFiles, acceptedMimeTypes);
    if (RunDialog(dialog) != QDialog::Accepted)
        return {};
    return dialog.selectedFiles();
}

void BrowserPage::CloseDialogs()
{
    closing_ = true;
    for (const QPointer<QDialog>& dialog : dialogs_)
        if (dialog)
            dialog->reject();
    if (chooserLoop_)
        chooserLoop_->quit();
}

int BrowserPage::RunDialog(QDialog& dialog)
{
    if (closing_)
        return QDialog::Rejected;
    QPointer<BrowserPage> self(this);
    QPointer<QDialog> held(&dialog);
    dialogs_.append(held);
    int result = QDialog::Rejected;
    // The page's box holds its own window only (exec alone would hold every window).
    if (dialog.parentWidget())
        dialog.setWindowModality(Qt::WindowModal);
    {
        const NestedLoop nested(this);
        result = dialog.exec();
    }
    if (self)
        dialogs_.removeAll(held);
    return result;
}

bool BrowserPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame)
{
    if (navigationGate_ && !navigationGate_(url, type, isMainFrame))
        return false;
    return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
}

QString BrowserPage::LeavePagePrompt()
{
    return QCoreApplication::translate(
        "QWebEnginePage", "Are you sure you want to leave this page? Changes that you made may not be saved.");
}

QWidget* BrowserPage::DialogParent() const
{
    return QWebEngineView::forPage(this);
}

void BrowserPage::javaScriptAlert(const QUrl&, const QString& msg)
{
    if (popupsSuppressed_ || closing_)
        return;
    QMessageBox box(DialogParent());
    PrepareScriptBox(box, ScriptBox::Alert, url(), msg);
    RunDialog(box);
}

bool BrowserPage::javaScriptConfirm(const QUrl&, const QString& msg)
{
    if (closing_)
        return false;
    // The engine asks a leave-page prompt as a confirm with its own text. During a run
    // staying would hold every later navigation on the old page, so it is answered "leave".
    if (popupsSuppressed_)
        return msg == LeavePagePrompt();
    QMessageBox box(DialogParent());
    PrepareScriptBox(box, ScriptBox::Confirm, url(), msg);
    return RunDialog(box) == QMessageBox::Ok;
}

bool BrowserPage::javaScriptPrompt(const QUrl&, const QString& msg, const QString& defaultValue, QString* result)
{
    if (popupsSuppressed_ || closing_)
        return false;
    QInputDialog dialog(DialogParent());
    PreparePromptDialog(dialog, url(), msg, defaultValue);
    if (RunDialog(dialog) != QDialog::Accepted)
        return false;
    if (result)
        *result = dialog.textValue();
    return true;
}

void BrowserPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message,
                                           int lineNumber, const QString& sourceID)
{
    if (!silent_)
        QWebEnginePage::javaScriptConsoleMessage(level, message, lineNumber, sourceID);
}

void BrowserPage::OnCertificateError(const QWebEngineCertificateError& error)
{
    // Left alone, the engine refuses the certificate and shows its error page; during
    // a run it is refused explicitly so nothing can wait on it.
    if (popupsSuppressed_) {
        QWebEngineCertificateError copy = error;
        copy.rejectCertificate();
    }
}

namespace {

// The engine's network error codes of failures that come and go.
bool Passes(const QWebEngineLoadingInfo& info)
{
    const int code = info.errorCode();
    switch (info.errorDomain()) {
    case QWebEngineLoadingInfo::HttpStatusCodeDomain:
        return code == 500 || code == 502 || code == 503 || code == 504;
    case QWebEngineLoadingInfo::ConnectionErrorDomain:
    case QWebEngineLoadingInfo::HttpErrorDomain:
    case QWebEngineLoadingInfo::InternalErrorDomain:
        switch (code < 0 ? -code : code) {
        case 7:   // timed out
        case 21:  // network changed
        case 100: // connection closed
        case 101: // connection reset
        case 102: // connection refused
        case 103: // connection aborted
        case 104: // connection failed
        case 118: // connection timed out
        case 324: // empty response
            return true;
        default:
            return false;
        }
    default:
        return false;
    }
}

} // namespace

void BrowserPage::OnLoadingChanged(const QWebEngineLoadingInfo& info)
{
    const bool httpError = info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain && info.errorCode() >= 400;
    switch (info.status()) {
    case QWebEngineLoadingInfo::LoadStartedStatus:
        lastLoadFailure_.clear();
        lastLoadFailurePasses_ = false;
        break;
    case QWebEngineLoadingInfo::LoadSucceededStatus:
        if (httpError)
            lastLoadFailure_ = QStringLiteral("HTTP %1").arg(info.errorCode());
        else if (info.isErrorPage())
            lastLoadFailure_ = info.errorString().isEmpty() ? QStringLiteral("错误页") : info.errorString();
        lastLoadFailurePasses_ = !lastLoadFailure_.isEmpty() && Passes(info);
        break;
    case QWebEngineLoadingInfo::LoadFailedStatus:
        lastLoadFailure_ = httpError ? QStringLiteral("HTTP %1").arg(info.errorCode())
                                     : (info.errorString().isEmpty() ? QStringLiteral("无法打开") : info.errorString());
        lastLoadFailurePasses_ = Passes(info);
        break;
    case QWebEngineLoadingInfo::LoadStoppedStatus:
        break;
    }
}
