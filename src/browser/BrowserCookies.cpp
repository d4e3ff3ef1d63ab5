#include "browser/BrowserCookies.h"

#include <QNetworkCookie>
#include <QUrl>
#include <QWebEngineCookieStore>
#include <QWebEngineProfile>

#include "base/TextCodec.h"

BrowserCookies::BrowserCookies(QWebEngineProfile* profile, QObject* parent) : QObject(parent)
{
    if (!profile)
        return;
    QWebEngineCookieStore* store = profile->cookieStore();
    connect(store, &QWebEngineCookieStore::cookieAdded, this, [this](const QNetworkCookie& cookie) {
        jar_.insertCookie(cookie);
    });
    connect(store, &QWebEngineCookieStore::cookieRemoved, this, [this](const QNetworkCookie& cookie) {
        jar_.deleteCookie(cookie);
    });
    store->loadAllCookies();
}

BrowserCookies* BrowserCookies::Of(QWebEngineProfile* profile)
{
    return profile ? profile->findChild<BrowserCookies*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

std::string BrowserCookies::HeaderFor(const std::string& url) const
{
    std::string header;
    for (const QNetworkCookie& cookie : jar_.cookiesForUrl(QUrl(ToQt(url)))) {
        if (!header.empty())
            header += "; ";
        header += cookie.name().toStdString() + "=" + cookie.value().toStdString();
    }
    return header;
}
