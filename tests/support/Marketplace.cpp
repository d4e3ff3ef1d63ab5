#include "Marketplace.h"

#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrlQuery>

#include "TestSupport.h"

namespace {

constexpr int RequestLimitMs = 60000;

// One request, redirects not followed; status 0 when no answer came.
Marketplace::Answer Exchange(int port, const QByteArray& verb, const QString& path, const QByteArray& body,
                             const QString& contentType, bool* ok = nullptr)
{
    QNetworkAccessManager manager;
    manager.setProxy(QNetworkProxy::NoProxy);
    QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(path)));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    if (!contentType.isEmpty())
        request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    QNetworkReply* reply = verb == "GET" ? manager.get(request) : manager.post(request, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(RequestLimitMs, &loop, &QEventLoop::quit);
    if (!reply->isFinished())
        loop.exec();
    Marketplace::Answer answer;
    if (reply->isFinished()) {
        answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        for (const QNetworkReply::RawHeaderPair& header : reply->rawHeaderPairs())
            answer.headers.insert(header.first.toLower(), header.second);
        answer.body = reply->readAll();
    }
    if (ok)
        *ok = reply->isFinished() && reply->error() == QNetworkReply::NoError;
    reply->abort();
    reply->deleteLater();
    return answer;
}

QByteArray BodyWhenOk(int port, const QByteArray& verb, const QString& path, const QByteArray& body,
                      const QString& contentType)
{
    bool ok = false;
    Marketplace::Answer answer = Exchange(port, verb, path, body, contentType, &ok);
    return ok ? answer.body : QByteArray();
}

} // namespace

Marketplace::Marketplace(const QStringList& scenarios) : dir_(std::make_unique<QTemporaryDir>())
{
    const QString portFile = dir_->filePath(QStringLiteral("port"));
    QStringList args{QStringLiteral(PICTREL_MARKETPLACE), QStringLiteral("--port"), QStringLiteral("0"),
                     QStringLiteral("--port-file"), portFile, QStringLiteral("--watch-stdin")};
    for (const QString& scenario : scenarios)
        args << QStringLiteral("--scenario") << scenario;
    // For looking into what a test or a bench asks of the marketplace.
    if (qEnvironmentVariableIsSet("PICTREL_MARKETPLACE_VERBOSE"))
        args << QStringLiteral("--verbose");
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.setStandardOutputFile(QProcess::nullDevice());
    process_.start(QStringLiteral("python3"), args);
    if (!process_.waitForStarted(60000))
        return;
    WaitUntil([&] { return QFile::exists(portFile) || process_.state() == QProcess::NotRunning; }, 60000);
    port_ = ReadFileBytes(portFile).trimmed().toInt();
}

Marketplace::~Marketplace()
{
    if (process_.state() == QProcess::NotRunning)
        return;
    process_.closeWriteChannel(); // the server ends when its input closes
    process_.terminate();
    if (!process_.waitForFinished(5000)) {
        process_.kill();
        process_.waitForFinished(2000);
    }
}

std::string Marketplace::Host() const
{
    return "127.0.0.1:" + std::to_string(port_);
}

std::string Marketplace::Url(const std::string& path) const
{
    return "http://" + Host() + path;
}

std::string Marketplace::PictureUrl(const std::string& path) const
{
    return "http://img.localhost:" + std::to_string(port_) + path;
}

std::string Marketplace::SearchUrl(const QString& words) const
{
    return Url(SearchPath) + "?q=" + QUrl::toPercentEncoding(words).toStdString();
}

QByteArray Marketplace::Get(const QString& path) const
{
    return Started() ? BodyWhenOk(port_, "GET", path, {}, {}) : QByteArray();
}

QByteArray Marketplace::Post(const QString& path, const QByteArray& body, const QString& contentType) const
{
    return Started() ? BodyWhenOk(port_, "POST", path, body, contentType) : QByteArray();
}

Marketplace::Answer Marketplace::Request(const QString& path) const
{
    return Started() ? Exchange(port_, "GET", path, {}, {}) : Answer();
}

QJsonObject Marketplace::PostJson(const QString& path, const QJsonObject& body) const
{
    return QJsonDocument::fromJson(Post(path, QJsonDocument(body).toJson(QJsonDocument::Compact))).object();
}

QJsonObject Marketplace::State() const
{
    return QJsonDocument::fromJson(Get(QStringLiteral("/__sandbox/state"))).object();
}

bool Marketplace::SetScenario(const QString& name, const QJsonValue& value)
{
    return PostJson(QStringLiteral("/__sandbox/scenario"), QJsonObject{{name, value}}).contains(QStringLiteral("scenarios"));
}

bool Marketplace::Reset()
{
    return PostJson(QStringLiteral("/__sandbox/reset"), {}).contains(QStringLiteral("scenarios"));
}

bool Marketplace::SetHistory(const QStringList& lines)
{
    return PostJson(QStringLiteral("/__sandbox/history"), QJsonObject{{QStringLiteral("lines"), QJsonValue::fromVariant(lines)}})
        .contains(QStringLiteral("history"));
}

bool Marketplace::SetBanner(const QJsonObject& banner)
{
    return PostJson(QStringLiteral("/__sandbox/banner"), banner).contains(QStringLiteral("banner"));
}

bool Marketplace::SetCatalog(const QJsonObject& catalog)
{
    return PostJson(QStringLiteral("/__sandbox/catalog"), catalog).contains(QStringLiteral("items"));
}

bool Marketplace::MarkAccepted(const QStringList& items)
{
    return PostJson(QStringLiteral("/__sandbox/accepted"), QJsonObject{{QStringLiteral("items"), QJsonValue::fromVariant(items)}})
        .contains(QStringLiteral("accepted"));
}

bool Marketplace::ServeFile(const QString& path, const QByteArray& bytes, const QString& contentType)
{
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("path"), path);
    query.addQueryItem(QStringLiteral("type"), contentType);
    const QByteArray answer = Post(QStringLiteral("/__sandbox/file?") + query.toString(QUrl::FullyEncoded), bytes,
                                   QStringLiteral("application/octet-stream"));
    return QJsonDocument::fromJson(answer).object().value(QStringLiteral("size")).toInt(-1) == bytes.size();
}

QByteArray Marketplace::UploadBytes(int n) const
{
    return Get(QStringLiteral("/__sandbox/upload/%1").arg(n));
}
