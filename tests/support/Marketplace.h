#pragma once

// The sandbox marketplace (tests/marketplace/server.py) for one test: started on
// 127.0.0.1 on a free port when constructed, stopped when destroyed. The control
// calls speak its JSON API (see the top of server.py) and wait with events running.
//
//     Marketplace market({"slow-page=4"});
//     ASSERT_TRUE(market.Started());
//     view.Navigate(market.Url("/support/main/daotu/complainImageCommit.htm"));
//     market.SetScenario("expired-login");            // on (its default value)
//     market.SetScenario("upload-delay", 1.5);        // on with a value
//     market.SetScenario("expired-login", QJsonValue::Null);  // off
//     QJsonObject state = market.State();             // uploads, posts, submissions, ...

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <string>

class Marketplace {
public:
    static constexpr const char* ComplaintPath = "/support/main/daotu/complainImageCommit.htm";
    static constexpr const char* HistoryPath = "/support/main/picViewHistory.htm";
    static constexpr const char* BannerPath = "/kelvane/pictrel/banner.htm";
    static constexpr const char* SearchPath = "/search";
    static constexpr const char* PictureSearchPath = "/search/image";
    static constexpr const char* LoginPath = "/member/login.jhtml";

    // What the server answered to a request: its status (0 when it did not answer), its
    // headers (names in lower case) and its body.
    struct Answer {
        int status = 0;
        QMap<QByteArray, QByteArray> headers;
        QByteArray body;
    };

    // scenarios: "name" or "name=value", as the server's --scenario switch takes them.
    explicit Marketplace(const QStringList& scenarios = {});
    ~Marketplace();
    Marketplace(const Marketplace&) = delete;
    Marketplace& operator=(const Marketplace&) = delete;

    bool Started() const { return port_ > 0; }
    int Port() const { return port_; }
    // "127.0.0.1:PORT", as the settings file's host entries take it.
    std::string Host() const;
    // "http://127.0.0.1:PORT" + path.
    std::string Url(const std::string& path) const;
    // Where the sandbox's pages put their pictures: "http://img.localhost:PORT" + path.
    std::string PictureUrl(const std::string& path) const;
    // The keyword search's first page for these words (percent-encoded UTF-8).
    std::string SearchUrl(const QString& words) const;

    QJsonObject State() const;
    bool SetScenario(const QString& name, const QJsonValue& value = true);
    bool Reset();
    bool SetHistory(const QStringList& lines);
    bool SetBanner(const QJsonObject& banner);
    // Replaces the shop's catalog: {"items": [{"id", "title", "shop", "picture", "gallery", ...}],
    // "pages": {"per_page": n}, "keywords": {...}, "picture_results": [...]} (see server.py).
    bool SetCatalog(const QJsonObject& catalog);
    // The items count as complained about and accepted, for the scenario after-complaint,
    // without a complaint being filed.
    bool MarkAccepted(const QStringList& items);
    // Serves bytes at path from now on (e.g. an HTML fixture with "text/html; charset=utf-8").
    bool ServeFile(const QString& path, const QByteArray& bytes,
                   const QString& contentType = QStringLiteral("application/octet-stream"));
    // The raw bytes of upload n (1-based, as in State()'s "uploads").
    QByteArray UploadBytes(int n) const;

    // Plain requests to the server; empty on failure. Cookies are not kept.
    QByteArray Get(const QString& path) const;
    // A GET whatever its status, redirects not followed.
    Answer Request(const QString& path) const;
    QByteArray Post(const QString& path, const QByteArray& body,
                    const QString& contentType = QStringLiteral("application/json")) const;

private:
    QJsonObject PostJson(const QString& path, const QJsonObject& body) const;

    std::unique_ptr<QTemporaryDir> dir_;
    QProcess process_;
    int port_ = 0;
};
