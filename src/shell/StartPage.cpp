#include "shell/StartPage.h"

#include <QFile>
#include <QUrl>
#include <QWebEngineLoadingInfo>
#include <memory>

#include "browser/BrowserPage.h"
#include "browser/BrowserView.h"
#include "shell/MainWindowHost.h"

QString StartPageHtml()
{
    // The page lives in the program's resources; tests of the window alone never set them up.
    Q_INIT_RESOURCE(resources);
    QFile file(QStringLiteral(":/start.html"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QString data = ProgramDataDirectory();
    return QString::fromUtf8(file.readAll())
        .replace(QStringLiteral("@REPORTS@"), (data + QStringLiteral("/reports")).toHtmlEscaped())
        .replace(QStringLiteral("@LOGS@"), (data + QStringLiteral("/logs")).toHtmlEscaped());
}

void ShowStartPageIfLoadFails(BrowserView& view)
{
    BrowserPage* page = view.Page();
    if (!page || page->requestedUrl().isEmpty())
        return;
    const QUrl url = page->requestedUrl();
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(
        page, &QWebEnginePage::loadingChanged, page, [page, url, connection](const QWebEngineLoadingInfo& info) {
            // Another page asked for meanwhile (a run's first page, say) is never covered
            // up: its failure is its own business, and the watch ends.
            if (info.url() != url) {
                QObject::disconnect(*connection);
                return;
            }
            if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus)
                return;
            QObject::disconnect(*connection);
            // The page's own handler ran first and noted why the load failed, if it did.
            if (info.status() != QWebEngineLoadingInfo::LoadStoppedStatus && !page->LastLoadFailure().isEmpty())
                page->setHtml(StartPageHtml(), QUrl(QStringLiteral("about:blank")));
        });
}
