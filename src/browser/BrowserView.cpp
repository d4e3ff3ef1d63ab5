#include "browser/BrowserView.h"

#include <QDir>
#include <QFile>
#include <QFrame>
#include <QStandardPaths>
#include <QVBoxLayout>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include "browser/BrowserCookies.h"
#include "browser/BrowserPage.h"
#include "base/EventPump.h"
#include "base/TextCodec.h"

namespace {

const char* const ViewName = "浏览器";
QString profileDirectory;
QWebEngineProfile* sharedProfile = nullptr;
int profileUsers = 0;

// One profile for every view; it exists while a view uses it. Deleting it when the
// last view has gone is what writes its cookies out.
QWebEngineProfile* AcquireProfile()
{
    if (!sharedProfile) {
        const QString dir = BrowserView::ProfileDirectory();
        QDir().mkpath(dir);
        QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        sharedProfile = new QWebEngineProfile(QStringLiteral("pictrel"));
        sharedProfile->setPersistentStoragePath(dir);
        // Pages and pictures are cached in memory only: a disk cache creates, writes and
        // deletes a file for every response, each upload and each picture of a run
        // included (the marketplace's "no-store" answers too), for no gain within a run.
        sharedProfile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
        // The marketplace's log-in may be a session cookie; it must outlive the program.
        sharedProfile->setPersistentCookiesPolicy(QWebEngineProfile::ForcePersistentCookies);
        sharedProfile->setHttpAcceptLanguage(QStringLiteral("zh-CN,zh"));
        // Requests made beside the browser carry its cookies; only a copy made before the
        // first page learns every one of them.
        new BrowserCookies(sharedProfile, sharedProfile);
    }
    ++profileUsers;
    return sharedProfile;
}

void ReleaseProfile()
{
    if (profileUsers > 0 && --profileUsers == 0) {
        delete sharedProfile;
        sharedProfile = nullptr;
    }
}

QUrl ToUrl(const std::string& url)
{
    const QString text = ToQt(url).trimmed();
    const QUrl parsed(text, QUrl::TolerantMode);
    return parsed.isValid() && !parsed.scheme().isEmpty() ? parsed : QUrl::fromUserInput(text);
}

} // namespace

BrowserView::BrowserView() = default;

BrowserView::~BrowserView()
{
    // Here, not in the base destructor, so that our own clean-up still runs.
    Detach();
    // A close that waited for dialogs whose loops have returned by now, but whose
    // deletion found no event loop left to run in.
    if (closing_ && !(closingPage_ && closingPage_->DialogOpen()))
        delete closing_.data();
}

QWebEngineView* BrowserView::View() const
{
    return view_.data();
}

BrowserPage* BrowserView::Page() const
{
    return page_.data();
}

void BrowserView::SetProfileDirectory(const QString& directory)
{
    profileDirectory = directory;
}

QString BrowserView::ProfileDirectory()
{
    if (!profileDirectory.isEmpty())
        return profileDirectory;
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/browser");
}

bool BrowserView::Create(QWidget* parent, int x, int y, int width, int height, int, int exStyle,
                         const std::string& url)
{
    if (IsAttached())
        return false;
    QWebEngineProfile* profile = AcquireProfile();
    holdsProfile_ = true;
    auto* view = new QWebEngineView;
    view->setAccessibleName(QString::fromUtf8(ViewName));
    auto* page = new BrowserPage(profile, view);
    view->setPage(page);

    QWidget* window = view;
    if (exStyle & ViewStyle::ClientEdge) {
        auto* frame = new QFrame;
        frame->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
        frame->setAccessibleName(QString::fromUtf8(ViewName));
        auto* layout = new QVBoxLayout(frame);
        layout->setContentsMargins(frame->frameWidth(), frame->frameWidth(), frame->frameWidth(), frame->frameWidth());
        layout->addWidget(view);
        window = frame;
    }
    view_ = view;
    page_ = page;
    if (!CreateChild(parent, window, x, y, width, height, NextChildId())) {
        // CreateChild has deleted the window with view and page; the profile goes last.
        holdsProfile_ = false;
        ReleaseProfile();
        return false;
    }
    if (!url.empty())
        Navigate(url);
    return true;
}

void BrowserView::Navigate(const std::string& url)
{
    if (page_ && !url.empty()) {
        page_->NoteLoadRequested();
        page_->load(ToUrl(url));
    }
}

bool BrowserView::Silent() const
{
    return page_ ? page_->IsSilent() : false;
}

bool BrowserView::Silent(bool silent)
{
    if (!page_)
        return false;
    page_->SetSilent(silent);
    return true;
}

void BrowserView::CloseView()
{
    QPointer<QWidget> window = GetHandle();
    if (!window)
        return;
    if (page_ && page_->DialogOpen()) {
        CloseWhenDialogsEnd(window);
        return;
    }
    Detach();
    delete window.data();
}

bool BrowserView::Recreate(QWidget* parent, int x, int y, int width, int height, int style, int exStyle,
                           const std::string& url)
{
    // A profile deleted and made anew over the same folder reads its cookies back from
    // disk, where the engine writes them only in batches: a fresh log-in would be lost.
    QPointer<QWidget> host(parent);
    AcquireProfile();
    CloseView();
    ProcessEvents();
    const bool created = host && Create(host, x, y, width, height, style, exStyle, url);
    ReleaseProfile();
    return created;
}

void BrowserView::CloseWhenDialogsEnd(QWidget* window)
{
    BrowserPage* page = page_.data();
    const bool holdsProfile = holdsProfile_;
    // This object lets go of them now, so a later Create starts afresh; they end below.
    page_.clear();
    view_.clear();
    holdsProfile_ = false;
    Detach();
    page->CloseDialogs();
    window->hide();
    // However the page goes (below, or with the window's parent), the profile follows it.
    if (holdsProfile)
        QObject::connect(page, &QObject::destroyed, [] { ReleaseProfile(); });
    QPointer<QWidget> doomed(window);
    QObject::connect(page, &BrowserPage::dialogsEnded, page, [doomed] { delete doomed.data(); },
                     Qt::QueuedConnection);
    closing_ = window;
    closingPage_ = page;
}

void BrowserView::ReleaseResources()
{
    // The page goes before its profile, or the profile's last cookies can be lost.
    delete page_.data();
    page_.clear();
    view_.clear();
    if (holdsProfile_) {
        holdsProfile_ = false;
        ReleaseProfile();
    }
}
