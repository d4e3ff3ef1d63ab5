#include "cases/ShopKey.h"

#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>
#include <algorithm>

#include "base/ItemNumbers.h"
#include "base/TextCodec.h"

namespace {

// Blanks at either end, half- or full-width.
QString Trimmed(const std::string& text)
{
    QString trimmed = ToQt(text);
    while (!trimmed.isEmpty() && (trimmed.front().isSpace() || trimmed.front() == QChar(0x3000)))
        trimmed.remove(0, 1);
    while (!trimmed.isEmpty() && (trimmed.back().isSpace() || trimmed.back() == QChar(0x3000)))
        trimmed.chop(1);
    return trimmed;
}

// The text as a number when it is digits only (the link box's rule), else empty.
std::string Number(const QString& text)
{
    if (text.isEmpty() || text.startsWith(QStringLiteral("http"), Qt::CaseInsensitive))
        return {};
    return ItemNumberOfLink(FromQt(text));
}

bool IsIdName(const QString& name)
{
    const QString plain = name.toLower().remove(QLatin1Char('_'));
    return plain == QLatin1String("userid") || plain == QLatin1String("sellerid") || plain == QLatin1String("shopid");
}

bool IsTrackingName(const QString& name)
{
    const QString lower = name.toLower();
    return lower == QLatin1String("spm") || lower == QLatin1String("scm") || lower.startsWith(QLatin1String("utm_"));
}

// The text as an http(s) address, or a path ("/…") of one; invalid when it is neither.
QUrl AsLink(QString text)
{
    if (text.contains(QRegularExpression(QStringLiteral("\\s"))))
        return {};
    const bool path = text.startsWith(QLatin1Char('/')) && !text.startsWith(QLatin1String("//"));
    if (text.startsWith(QLatin1String("//")))
        text.prepend(QStringLiteral("https:"));
    else if (!path && !text.contains(QLatin1String("://")))
        text.prepend(QStringLiteral("https://"));
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || path)
        return url;
    const QString scheme = url.scheme().toLower();
    // A bare word ("abc") is no host.
    if ((scheme != QLatin1String("http") && scheme != QLatin1String("https")) || !url.host().contains(QLatin1Char('.')))
        return {};
    return url;
}

} // namespace

std::string ShopKeyOf(const std::string& linkOrId)
{
    const QString text = Trimmed(linkOrId);
    if (const std::string number = Number(text); !number.empty())
        return "id:" + number;
    const QUrl url = AsLink(text);
    if (!url.isValid())
        return {};
    const QUrlQuery query(url);
    auto items = query.queryItems(QUrl::FullyDecoded);
    for (const auto& [name, value] : items)
        if (IsIdName(name))
            if (const std::string number = Number(value); !number.empty())
                return "id:" + number;
    QString host = url.host().toLower();
    static const QRegularExpression shopHost(QStringLiteral("^shop0*([0-9]+)\\."));
    if (const auto match = shopHost.match(host); match.hasMatch())
        return "id:" + FromQt(match.captured(1));
    if (host.startsWith(QLatin1String("www.")))
        host.remove(0, 4);
    QString path = url.path(QUrl::FullyEncoded);
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    items.erase(std::remove_if(items.begin(), items.end(), [](const auto& item) { return IsTrackingName(item.first); }),
                items.end());
    std::sort(items.begin(), items.end());
    QUrlQuery kept;
    kept.setQueryItems(items);
    const QString rest = kept.isEmpty() ? QString() : QLatin1Char('?') + kept.query(QUrl::FullyEncoded);
    return "link:" + FromQt(host + path + rest);
}

ShopKeys ShopKeysOf(const ShopRef& shop)
{
    std::string id;
    if (const QString given = Trimmed(shop.id); !given.isEmpty()) {
        id = ShopKeyOf(shop.id);
        if (id.empty())
            id = "id:" + FromQt(given); // a seller id that is no number is still that seller's
    }
    const std::string link = ShopKeyOf(shop.link);
    ShopKeys keys;
    keys.first = !id.empty() ? id : link;
    if (keys.first.empty())
        if (const QString name = Trimmed(shop.name); !name.isEmpty())
            keys.first = "name:" + FromQt(name);
    if (!link.empty() && link != keys.first)
        keys.second = link;
    return keys;
}
