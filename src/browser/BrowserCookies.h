#pragma once

#include <QNetworkCookieJar>
#include <QObject>
#include <QPointer>
#include <string>

class QWebEngineProfile;

// The cookies of a browser profile as they stand, for requests made beside the
// browser (pictures fetched while its pages are read) that must carry what the
// browser would: the user's log-in included. The engine tells every cookie as it is
// set or removed; those it holds already arrive shortly after this is made.
class BrowserCookies : public QObject {
    Q_OBJECT
public:
    explicit BrowserCookies(QWebEngineProfile* profile, QObject* parent = nullptr);

    // The profile's own copy, made with the profile (BrowserView does so) and gone with
    // it: one made later learns only the cookies set after it, never those the profile
    // already holds. Null when the profile has none.
    static BrowserCookies* Of(QWebEngineProfile* profile);

    // The value of the Cookie header the browser would send to url; empty when none.
    std::string HeaderFor(const std::string& url) const;

private:
    // The jar's own rules decide which cookies go to which URL (domain, path, secure, expiry).
    class Jar : public QNetworkCookieJar {
    public:
        using QNetworkCookieJar::deleteCookie;
        using QNetworkCookieJar::insertCookie;
    };
    Jar jar_;
};
