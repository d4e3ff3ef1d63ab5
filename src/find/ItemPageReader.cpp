/*
 * ItemPageReader scrolls the page to its end through its PageScroller and then runs a single
 * script. That script is the helper function scripts followed by PictureScript, with the minimum
 * picture side and the picture limit as its arguments. The map the script answers becomes the
 * ItemPage handed to `done`. context_ is the object each script call is tied to. Read replaces it
 * and Cancel drops it, together with stopping the scroller.
 */
#include "find/ItemPageReader.h"

#include <QJsonArray>
#include <QVariantList>
#include <QVariantMap>
#include <utility>

#include "base/TextCodec.h"
#include "find/PageScripts.h"
#include "find/ListingReader.h"
#include "find/PageScroller.h"
#include "find/ShopScripts.h"

namespace {

// Only a loaded picture has a natural size; the URL is the one that was loaded. A
// picture in another item's part of the page, a shop's or a promoted block is not the
// item's (see itemParts). A person check is told by the words or the widget names such
// checks use.
const char* const PictureScript = R"JS(
var side = args[0], most = args[1], seen = {}, found = [], unloaded = [];
var parts = itemParts(side);
var images = document.images;
for (var i = 0; i < images.length && found.length + unloaded.length < most; ++i) {
  var image = images[i];
  if (!image.complete || parts.foreign(image)) continue;
  var url = absolute(image.currentSrc || image.getAttribute('src'));
  if (!url || seen[url]) continue;
  if (image.naturalWidth === 0) {
    // The browser could not load it: a picture of the item when it is drawn large.
    var box = image.getBoundingClientRect();
    var wide = Math.max(box.width, parseInt(image.getAttribute('width'), 10) || 0);
    var high = Math.max(box.height, parseInt(image.getAttribute('height'), 10) || 0);
    if (wide >= side && high >= side) { seen[url] = true; unloaded.push(url); }
    continue;
  }
  if (image.naturalWidth < side || image.naturalHeight < side) continue;
  seen[url] = true;
  found.push(url);
}
var logIn = logInShown();
var words = document.body ? document.body.innerText : '';
var check = /\u6ed1\u5757|\u62d6\u52a8\u5230\u6700\u53f3|\u9a8c\u8bc1\u7801|\u5b89\u5168\u9a8c\u8bc1|\u4eba\u673a\u9a8c\u8bc1|captcha/i.test(words) ||
    !!document.querySelector('[id*=captcha i], [class*=captcha i], [id^=nc_], [class*=nc-container], [class*=nc_wrapper], [id*=baxia i], [class*=baxia i]');
return {pictures: found, unloaded: unloaded, logIn: logIn, check: check, shop: pageShop(parts)};
)JS";

} // namespace

ItemPageReader::ItemPageReader(DocumentRef document, ReadLimits limits)
    : document_(std::move(document)), limits_(limits), scroller_(document_, limits_)
{
    // Every script this reader runs is given limits_.scriptMs as its call limit, set once here.
    document_.SetCallLimit(limits_.scriptMs);
}

ItemPageReader::~ItemPageReader() = default;

void ItemPageReader::Cancel()
{
    scroller_.Cancel();
    context_.reset();
}

void ItemPageReader::Read(std::function<void(const ItemPage&)> done)
{
    // A reading already under way is stopped first, so one reader has only one reading at a time.
    Cancel();
    context_ = std::make_unique<QObject>();
    // The bool telling whether the end was reached is ignored: the page is read either way.
    scroller_.ScrollToEnd({}, [this, done = std::move(done)](bool) {
        // PictureScript calls absolute, itemParts, logInShown and pageShop without defining them,
        // so the function scripts must come ahead of it in the same string.
        const std::string script = std::string(UrlFunctionsScript) + ShownFunctionsScript + ItemPartsScript + ShopFunctionsScript + PictureScript;
        // The script reads args[0] as the side and args[1] as the count. Its loop stops once found
        // and unloaded pictures together reach the count: with a limit of 10, seven found and
        // three unloaded end the scan.
        document_.Ask(script.c_str(), QJsonArray{limits_.minPictureSide, limits_.maxPictures}, context_.get(),
                      [done](const QVariant& answer) {
                          ItemPage page;
                          const QVariantMap map = answer.toMap();
                          // Any answer that is not a map leaves read false, and every other field
                          // stays at its default.
                          page.read = answer.typeId() == QMetaType::QVariantMap;
                          for (const QVariant& url : map.value(QStringLiteral("pictures")).toList())
                              page.pictures.push_back(FromQt(url.toString()));
                          for (const QVariant& url : map.value(QStringLiteral("unloaded")).toList())
                              page.unloaded.push_back(FromQt(url.toString()));
                          page.logInForm = map.value(QStringLiteral("logIn")).toBool();
                          page.personCheck = map.value(QStringLiteral("check")).toBool();
                          // The shop map comes from pageShop and is turned into a SellerShop by
                          // the listing reader's ShopOf, from its id, link and name keys.
                          page.shop = ShopOf(map.value(QStringLiteral("shop")).toMap());
                          done(page);
                      });
    });
}
