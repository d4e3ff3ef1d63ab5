/*
 * Turns whatever a page or a seller gives for a shop into one key that can be compared. ShopKeyOf
 * tries a bare number, "shop:<number>", a seller-id query item, a shop-id query item, a
 * shop<digits> host and finally the normalised link, in that order, and the first that applies
 * decides. ShopKeysOf runs it on a page's id and link, falls back to the name, and keeps the
 * link's key as a second key when the id gave a different one.
 */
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
    // An http link never counts as a number, even where ItemNumberOfLink would find digits in it;
    // what else counts as digits is ItemNumberOfLink's rule.
    if (text.isEmpty() || text.startsWith(QStringLiteral("http"), Qt::CaseInsensitive))
        return {};
    return ItemNumberOfLink(FromQt(text));
}

bool IsSellerIdName(const QString& name)
{
    // "user_id", "UserId" and "USER_ID" all reduce to "userid"; "userNumberId" becomes
    // "usernumberid".
    const QString plain = name.toLower().remove(QLatin1Char('_'));
    return plain == QLatin1String("userid") || plain == QLatin1String("sellerid") || plain == QLatin1String("usernumberid");
}

bool IsShopIdName(const QString& name)
{
    return name.toLower().remove(QLatin1Char('_')) == QLatin1String("shopid");
}

bool IsTrackingName(const QString& name)
{
    const QString lower = name.toLower();
    return lower == QLatin1String("spm") || lower == QLatin1String("scm") || lower.startsWith(QLatin1String("utm_"));
}

// The text as an http(s) address, or a path ("/…") of one; invalid when it is neither.
QUrl AsLink(QString text)
{
    static const QRegularExpression blank(QStringLiteral("\\s"));
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://"));
    // Blanks are refused before any scheme is prepended, so "abc def.com" has no key.
    if (text.contains(blank))
        return {};
    const bool path = text.startsWith(QLatin1Char('/')) && !text.startsWith(QLatin1String("//"));
    if (text.startsWith(QLatin1String("//")))
        text.prepend(QStringLiteral("https:"));
    else if (!path && !scheme.match(text).hasMatch())
        text.prepend(QStringLiteral("https://"));
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || path)
        return url;
    const QString given = url.scheme().toLower();
    return given == QLatin1String("http") || given == QLatin1String("https") ? url : QUrl();
}

} // namespace

std::string ShopKeyOf(const std::string& linkOrId)
{
    const QString text = Trimmed(linkOrId);
    if (const std::string number = Number(text); !number.empty())
        return "id:" + number;
    static const QRegularExpression shopNumber(QStringLiteral("^shop:\\s*(\\S+)$"),
                                               QRegularExpression::CaseInsensitiveOption);
    // "shop: 42" gives "shop:42", but "shop:abc" gives no key at all rather than falling through
    // to the link rules.
    if (const auto match = shopNumber.match(text); match.hasMatch()) {
        const std::string number = Number(match.captured(1));
        return number.empty() ? std::string() : "shop:" + number;
    }
    const QUrl url = AsLink(text);
    if (!url.isValid())
        return {};
    auto items = QUrlQuery(url).queryItems(QUrl::FullyDecoded);
    // Two passes, so a seller id anywhere in the query wins over a shop id written before it:
    // "?shop_id=5&user_id=7" gives "id:7".
    for (const auto& [name, value] : items)
        if (IsSellerIdName(name))
            if (const std::string number = Number(value); !number.empty())
                return "id:" + number;
    for (const auto& [name, value] : items)
        if (IsShopIdName(name))
            if (const std::string number = Number(value); !number.empty())
                return "shop:" + number;
    QString host = url.host().toLower();
    while (host.startsWith(QLatin1String("www.")))
        host.remove(0, 4);
    // A bare word ("abc") is no host; a path given alone has none.
    if (!host.contains(QLatin1Char('.')) && !(host.isEmpty() && url.scheme().isEmpty()))
        return {};
    // "shop007.example.com" gives "shop:7"; the zeros are stripped by "0*", yet "shop000.x" still
    // gives "shop:0" because one digit must remain.
    static const QRegularExpression shopHost(QStringLiteral("^shop0*([0-9]+)\\."));
    if (const auto match = shopHost.match(host); match.hasMatch())
        return "shop:" + FromQt(match.captured(1));
    QString path = url.path(QUrl::FullyEncoded);
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    // Tracking items and the empty pieces that "&&" leaves are dropped before the items are
    // compared.
    items.erase(std::remove_if(items.begin(), items.end(),
                               [](const auto& item) {
                                   return IsTrackingName(item.first) || (item.first.isEmpty() && item.second.isEmpty());
                               }),
                items.end());
    // "a" and "a=" are the same item.
    for (auto& item : items)
        if (item.second.isNull())
            item.second = QLatin1String("");
    // Sorting by name, then value, makes "?b=2&a=1" and "?a=1&b=2" the same key.
    std::sort(items.begin(), items.end());
    QUrlQuery kept;
    kept.setQueryItems(items);
    const QString query = kept.query(QUrl::FullyEncoded);
    const QString rest = query.isEmpty() ? QString() : QLatin1Char('?') + query;
    // Without host the path must tell the shop.
    if (host.isEmpty() && path.isEmpty())
        return {};
    return "link:" + FromQt(host + path + rest);
}

ShopKeys ShopKeysOf(const ShopRef& shop)
{
    std::string id;
    if (const QString given = Trimmed(shop.id); !given.isEmpty()) {
        // An id given as a link is keyed by the link rules, so it can yield "shop:" or "link:"
        // keys too.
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
