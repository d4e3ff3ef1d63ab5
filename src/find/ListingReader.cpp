/*
 * ListingReader scrolls a listing page to its end and then runs one script built from the helper
 * function scripts and ReadScript. That script returns every link whose URL has an id parameter,
 * the best picture inside it, its shop card, the next-page link and whether a log-in form is
 * shown. ListingFromAnswer turns that answer into ListingItems. It keeps only links whose URL
 * yields an item number, takes one item per number, and picks each title from a chain of
 * fallbacks. While scrolling, `partial` receives the same reading with placeholder pictures left
 * out. ReadAsShown reads without scrolling.
 */
#include "find/ListingReader.h"

#include <QVariantList>
#include <QVariantMap>
#include <map>
#include <utility>

#include "base/ItemNumbers.h"
#include "base/TextCodec.h"
#include "find/PageScripts.h"
#include "find/PageScroller.h"
#include "find/ShopScripts.h"

namespace {

// The links that may lead to an item (the item-number rule itself is applied by the
// caller), each with its text and the picture it holds, and the next page.
//
// A picture's URL is ranked [tier, size], the highest taken: 3 a srcset entry by its
// width; 2 the URL the browser has loaded, at its natural size, when that is a real
// picture (100 pixels or more either side); 1 a URL of unknown size, data-* values
// ahead of srcset densities ahead of src; 0 a loaded placeholder. Among the pictures
// inside one link the one drawn largest wins (badges and icons are drawn small).
const char* const ReadScript =
    "var LAZY = ['data-src', 'data-original', 'data-lazy-src'];\n"
    "function ahead(a, b) { return !b || a[0] > b[0] || (a[0] === b[0] && a[1] > b[1]); }\n"
    "function best(image) {\n"
    "  var choice = null;\n"
    "  var loaded = image.complete && image.naturalWidth > 0 ? absolute(image.currentSrc) : '';\n"
    "  function sized(url, unknown) {\n"
    "    if (!url || url !== loaded) return unknown;\n"
    "    var w = image.naturalWidth, h = image.naturalHeight;\n"
    "    return [Math.min(w, h) >= 100 ? 2 : 0, w * h];\n"
    "  }\n"
    "  function offer(url, rank) {\n"
    "    if (url && ahead(rank, choice && choice.rank)) choice = {url: url, rank: rank};\n"
    "  }\n"
    "  var sets = [image.getAttribute('srcset')];\n"
    "  var parent = image.parentElement;\n"
    "  if (parent && parent.tagName === 'PICTURE')\n"
    "    Array.prototype.forEach.call(parent.getElementsByTagName('source'), function (source) {\n"
    "      sets.push(source.getAttribute('srcset'));\n"
    "    });\n"
    "  sets.forEach(function (set) {\n"
    "    srcsetEntries(set).forEach(function (entry) {\n"
    "      if (entry.w) offer(entry.url, [3, entry.w]);\n"
    "      else offer(entry.url, sized(entry.url, [1, Math.min(entry.x || 1, 10)]));\n"
    "    });\n"
    "  });\n"
    "  LAZY.forEach(function (name, k) {\n"
    "    var url = absolute(image.getAttribute(name));\n"
    "    offer(url, sized(url, [1, 20 - k]));\n"
    "  });\n"
    "  var src = absolute(image.getAttribute('src'));\n"
    "  offer(src, sized(src, [1, 0]));\n"
    "  return choice;\n"
    "}\n"
    "function words(element) {\n"
    "  return (element.innerText || element.textContent || '').replace(/\\s+/g, ' ').trim();\n"
    "}\n"
    "function pictureIn(link) {\n"
    "  var found = null, size = null, images = link.getElementsByTagName('img');\n"
    "  for (var i = 0; i < images.length; ++i) {\n"
    "    var image = images[i], choice = best(image);\n"
    "    if (!choice) continue;\n"
    "    var box = image.getBoundingClientRect();\n"
    "    var here = [box.width * box.height, image.naturalWidth * image.naturalHeight];\n"
    "    if (ahead(here, size)) { found = {image: image, url: choice.url, tier: choice.rank[0]}; size = here; }\n"
    "  }\n"
    "  return found;\n"
    "}\n"
    "var links = [], all = document.querySelectorAll('a[href]');\n"
    "for (var i = 0; i < all.length; ++i) {\n"
    "  var link = all[i], href = absolute(link.getAttribute('href'));\n"
    "  if (!href || !/[?&]id=/i.test(href)) continue;\n"
    "  var picture = pictureIn(link);\n"
    "  var number = (/[?&]id=(\\d+)/i.exec(href) || ['', ''])[1].replace(/^0+/, '');\n"
    "  links.push({href: href, text: words(link), title: link.getAttribute('title') || '', shop: shopIn(cardOf(link, number)),\n"
    "              picture: picture ? picture.url : '', tier: picture ? picture.tier : 0,\n"
    "              alt: picture ? (picture.image.getAttribute('alt') || '').trim() : '',\n"
    "              pictureTitle: picture ? (picture.image.getAttribute('title') || '').trim() : ''});\n"
    "}\n"
    "var next = '', here = absolute(location.href);\n"
    "function take(test) {\n"
    "  for (var i = 0; i < all.length && !next; ++i) {\n"
    "    var url = absolute(all[i].getAttribute('href'));\n"
    "    if (url && url !== here && test(all[i])) next = url;\n"
    "  }\n"
    "}\n"
    "take(function (link) {\n"
    "  return (link.getAttribute('rel') || '').toLowerCase().split(/\\s+/).indexOf('next') >= 0;\n"
    "});\n"
    "take(function (link) { return words(link).replace(/[\\s>\\u203a\\u00bb\\u2192]+/g, '') === '\\u4e0b\\u4e00\\u9875'; });\n"
    "return {links: links, next: next, logIn: logInShown()};";

// A missing key gives an empty string.
std::string Text(const QVariantMap& map, const char* key)
{
    return FromQt(map.value(QLatin1String(key)).toString());
}

} // namespace

// SellerShop's first three members are filled in order from the id, link and name keys; missing
// keys leave them empty.
SellerShop ShopOf(const QVariantMap& shop)
{
    return {Text(shop, "id"), Text(shop, "link"), Text(shop, "name")};
}

namespace {

} // namespace

ListingReader::ListingReader(DocumentRef document, ReadLimits limits)
    : document_(std::move(document)), limits_(limits), scroller_(document_, limits_)
{
    // Every script this reader runs is given limits_.scriptMs as its call limit.
    document_.SetCallLimit(limits_.scriptMs);
}

ListingReader::~ListingReader() = default;

void ListingReader::Cancel()
{
    scroller_.Cancel();
    context_.reset();
}

void ListingReader::Read(std::function<void(const ListingPage&)> partial, std::function<void(const ListingPage&)> done)
{
    // Any reading already under way is stopped and its context replaced before this one starts.
    Cancel();
    context_ = std::make_unique<QObject>();
    // This runs each time the scroller calls its first callback. Without `partial`, no script is
    // run at all.
    const auto readSoFar = [this, partial = std::move(partial)] {
        if (!partial)
            return;
        const std::string script = std::string(UrlFunctionsScript) + ShownFunctionsScript + ShopFunctionsScript + ReadScript;
        document_.Ask(script.c_str(), {}, context_.get(),
                      [partial](const QVariant& answer) { partial(ListingFromAnswer(answer, true)); });
    };
    // The final reading runs after the scroll ends, and its page records whether the end was
    // actually reached.
    scroller_.ScrollToEnd(readSoFar, [this, done = std::move(done)](bool toTheEnd) {
        ReadAsShown([done, toTheEnd](const ListingPage& read) {
            ListingPage page = read;
            page.scrolledToEnd = toTheEnd;
            done(page);
        });
    });
}

void ListingReader::ReadAsShown(std::function<void(const ListingPage&)> done)
{
    // ReadAsShown may be called without Read or after Cancel, so it creates the context the call
    // needs.
    if (!context_)
        context_ = std::make_unique<QObject>();
    const std::string script = std::string(UrlFunctionsScript) + ShownFunctionsScript + ShopFunctionsScript + ReadScript;
    document_.Ask(script.c_str(), {}, context_.get(), [done = std::move(done)](const QVariant& answer) {
        done(ListingFromAnswer(answer));
    });
}

ListingPage ListingFromAnswer(const QVariant& answer, bool knownPicturesOnly)
{
    ListingPage page;
    // Any answer that is not a map, including a failed call, gives an empty page with read false.
    if (answer.typeId() != QMetaType::QVariantMap)
        return page;
    page.read = true;
    const QVariantMap map = answer.toMap();
    page.nextPage = Text(map, "next");
    page.logInForm = map.value(QStringLiteral("logIn")).toBool();

    struct Link {
        std::string number, href, text, title, picture, alt, pictureTitle;
        int tier = 0;
        SellerShop shop;
    };
    std::vector<Link> links;
    // Text of the first link to each item that has any: a title link beside the picture;
    // the shop its card shows.
    std::map<std::string, std::string> textOfItem;
    std::map<std::string, SellerShop> shopOfItem;
    for (const QVariant& entry : map.value(QStringLiteral("links")).toList()) {
        const QVariantMap m = entry.toMap();
        // The script only checked for an id parameter. ItemNumberOfLink applies the real
        // item-number rule here.
        Link link{ItemNumberOfLink(Text(m, "href")), Text(m, "href"), Text(m, "text"), Text(m, "title"),
                  Text(m, "picture"), Text(m, "alt"), Text(m, "pictureTitle"), m.value(QStringLiteral("tier")).toInt(),
                  ShopOf(m.value(QStringLiteral("shop")).toMap())};
        // A link without an item number is dropped entirely and lends its text to no item.
        if (link.number.empty())
            continue;
        // emplace keeps the first text per item. If a title link follows a picture link with no
        // words, the title link's text is still kept for the item.
        if (!link.text.empty())
            textOfItem.emplace(link.number, link.text);
        // The first link whose card gives a known shop or at least a name decides the item's shop.
        if (link.shop.Known() || !link.shop.name.empty())
            shopOfItem.emplace(link.number, link.shop);
        links.push_back(std::move(link));
    }
    std::map<std::string, bool> taken;
    for (const Link& link : links) {
        // The first link to an item that holds a picture decides the item, even if a later link
        // holds a larger picture. Links without a picture never make an item.
        if (link.picture.empty() || taken[link.number])
            continue;
        // The item is marked taken before the placeholder test. So in a partial reading, an item
        // whose first pictured link shows only a placeholder is left out, rather than taken from a
        // later link.
        taken[link.number] = true;
        if (knownPicturesOnly && link.tier == 0)
            continue;
        std::string title = link.text;
        // The title is the first non-empty of: the link's own text, the first text of any link to
        // the item, the picture's alt, the picture's title, and the link's title attribute.
        for (const std::string& other : {textOfItem[link.number], link.alt, link.pictureTitle, link.title})
            if (title.empty())
                title = other;
        // operator[] gives an empty SellerShop for an item whose card showed no shop.
        page.items.push_back({link.number, link.href, link.picture, title, shopOfItem[link.number]});
    }
    return page;
}
