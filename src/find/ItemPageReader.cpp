#include "find/ItemPageReader.h"

#include <QJsonArray>
#include <QVariantList>
#include <utility>

#include "base/TextCodec.h"
#include "find/PageScripts.h"
#include "find/PageScroller.h"

namespace {

// Only a loaded picture has a natural size; the URL is the one that was loaded.
const char* const PicturesScript =
    "var side = args[0], most = args[1], seen = {}, found = [];\n"
    "var images = document.images;\n"
    "for (var i = 0; i < images.length && found.length < most; ++i) {\n"
    "  var image = images[i];\n"
    "  if (!image.complete || image.naturalWidth < side || image.naturalHeight < side) continue;\n"
    "  var url = absolute(image.currentSrc || image.getAttribute('src'));\n"
    "  if (!url || seen[url]) continue;\n"
    "  seen[url] = true;\n"
    "  found.push(url);\n"
    "}\n"
    "return found;";

} // namespace

ItemPageReader::ItemPageReader(DocumentRef document, ReadLimits limits)
    : document_(std::move(document)), limits_(limits)
{
    document_.SetCallLimit(limits_.scriptMs);
}

std::vector<std::string> ItemPageReader::Read() const
{
    PageScroller(document_, limits_).ScrollToEnd();
    const std::string script = std::string(UrlFunctionsScript) + PicturesScript;
    std::vector<std::string> pictures;
    const QVariant answer = document_.Call(script.c_str(), QJsonArray{limits_.minPictureSide, limits_.maxPictures});
    for (const QVariant& url : answer.toList())
        pictures.push_back(FromQt(url.toString()));
    return pictures;
}
