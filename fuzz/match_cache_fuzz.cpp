// The cache of prepared originals read back from any bytes: no crash, no sanitizer
// report; bytes are either refused or give a picture whose every part fits the settings
// and that is written back as the same bytes. The checksum refuses nearly every change,
// so the input is also taken as a payload under a sound header: then the payload's own
// checks stand alone.
//
// Input: a cache entry's bytes.

#include <QByteArray>

#include "FuzzSupport.h"
#include "match/CacheEntry.h"
#include "match/MatchSettings.h"

namespace {

void Check(const PreparedPicture& picture, const QByteArray& bytes, const QByteArray& key, const MatchSettings& settings)
{
    FUZZ_CHECK(picture.working.width > 0 && picture.working.height > 0 &&
                   std::max(picture.working.width, picture.working.height) <= settings.originalSide,
               "working size " + std::to_string(picture.working.width) + " x " + std::to_string(picture.working.height));
    for (const PictureFeatures& view : picture.views) {
        FUZZ_CHECK(view.descriptors.rows == view.Count() && view.sizes.size() == view.points.size(),
                   std::to_string(view.Count()) + " points, " + std::to_string(view.descriptors.rows) + " descriptors");
        for (const cv::Point2f& p : view.points) {
            FUZZ_CHECK(p.x >= 0 && p.y >= 0 && p.x <= picture.working.width && p.y <= picture.working.height,
                       "point " + std::to_string(p.x) + ", " + std::to_string(p.y));
        }
    }
    FUZZ_CHECK(picture.small.size() == SmallSize(picture.working, settings), "reduced pixels of another size");
    FUZZ_CHECK(EncodeCacheEntry(picture, key) == bytes, "written back as other bytes");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const MatchSettings settings;
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    // The key an entry names, so a whole entry is taken as it was stored.
    const QByteArray key = bytes.mid(12, 32).leftJustified(32, '\0', true);
    if (const std::optional<PreparedPicture> picture = DecodeCacheEntry(bytes, key, settings))
        Check(*picture, bytes, key, settings);
    // The bytes as a payload (past an entry's header, when they start with one).
    const QByteArray payload = bytes.startsWith("QVXMPREP") ? bytes.mid(8 + 4 + 32 + 8 + 32) : bytes;
    const QByteArray wrapped = WrapCacheEntry(payload, key);
    if (const std::optional<PreparedPicture> picture = DecodeCacheEntry(wrapped, key, settings))
        Check(*picture, wrapped, key, settings);
    FUZZ_CHECK(!DecodeCacheEntry(wrapped, QByteArray(32, 'x'), settings) || key == QByteArray(32, 'x'),
               "an entry taken under another key");
    return 0;
}
