/*
 * Builds, writes and checks the on-disk form of a prepared original. CacheKey hashes one line of
 * every preparation setting and the format version together with the picture's bytes.
 * EncodeCacheEntry serialises the picture into a payload and WrapCacheEntry puts the fixed header
 * in front. DecodeCacheEntry reverses both, refusing the entry unless header, length, checksum and
 * every field's bounds hold. Both directions use little-endian order and single precision, so
 * their stream settings must change together.
 */
#include "match/CacheEntry.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QIODevice>
#include <cmath>
#include <cstring>

#include "match/MatchSettings.h"

namespace {

constexpr char Magic[8] = {'Q', 'V', 'X', 'M', 'P', 'R', 'E', 'P'};
constexpr quint32 Version = 1;
constexpr int KeyBytes = 32;
// Magic, version, key, payload length, payload checksum: 8 + 4 + 32 + 8 + 32 = 84 bytes, the
// offset where the payload starts.
constexpr int HeaderBytes = 8 + 4 + KeyBytes + 8 + KeyBytes;

QByteArray Sha256(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

bool Finite(double v)
{
    return std::isfinite(v);
}

} // namespace

QByteArray CacheKey(const QByteArray& pictureBytes, const MatchSettings& s)
{
    // Every setting a preparation depends on, and the entry's format.
    const QByteArray shape = QByteArray::number(Version) + ' ' + QByteArray::number(s.originalSide) + ' ' +
                             QByteArray::number(s.largestEnlargement) + ' ' + QByteArray::number(s.originalFeatures) + ' ' +
                             QByteArray::number(s.halfFeatures) + ' ' + QByteArray::number(s.pyramidScale) + ' ' +
                             QByteArray::number(s.pyramidLevels) + ' ' + QByteArray::number(s.patchSize) + ' ' +
                             QByteArray::number(s.smallestFeatureSide) + ' ' + QByteArray::number(s.featureGrid) + ' ' +
                             QByteArray::number(s.detectedPerKept) + ' ' + QByteArray::number(s.cornerThreshold) + ' ' +
                             QByteArray::number(s.faintCornerThreshold) + ' ' + QByteArray::number(s.contrastClip) + ' ' +
                             QByteArray::number(s.contrastTiles) + ' ' + QByteArray::number(s.checkReduction) + ' ' +
                             QByteArray::number(s.smallBlur) + ' ' + QByteArray::number(s.largestFileBytes) + ' ' + QByteArray::number(s.jpegTrailingBytes) + '\n';
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(shape);
    hash.addData(pictureBytes);
    return hash.result();
}

QByteArray EncodeCacheEntry(const PreparedPicture& picture, const QByteArray& key)
{
    QByteArray payload;
    {
        QDataStream out(&payload, QIODevice::WriteOnly);
        out.setByteOrder(QDataStream::LittleEndian);
        // Under SinglePrecision floating values go out as 4 bytes, so scale comes back rounded;
        // decoding allows the working width to differ from scale times the own width by up to 2.
        out.setFloatingPointPrecision(QDataStream::SinglePrecision);
        out << qint32(picture.size.width()) << qint32(picture.size.height()) << picture.scale
            << qint32(picture.working.width) << qint32(picture.working.height);
        // Per view: content area and count, then all points with their sizes, then 32 raw
        // descriptor bytes per row, the order decoding reads back.
        for (const PictureFeatures& view : picture.views) {
            out << view.contentArea << qint32(view.Count());
            for (int k = 0; k < view.Count(); ++k) {
                const cv::Point2f& p = view.points[static_cast<std::size_t>(k)];
                out << double(p.x) << double(p.y) << double(view.sizes[static_cast<std::size_t>(k)]);
            }
            for (int k = 0; k < view.Count(); ++k)
                out.writeRawData(reinterpret_cast<const char*>(view.descriptors.ptr(k)), 32);
        }
        out << qint32(picture.small.cols) << qint32(picture.small.rows);
        for (int r = 0; r < picture.small.rows; ++r)
            out.writeRawData(reinterpret_cast<const char*>(picture.small.ptr(r)), picture.small.cols);
    }
    return WrapCacheEntry(payload, key);
}

QByteArray WrapCacheEntry(const QByteArray& payload, const QByteArray& key)
{
    QByteArray entry;
    QDataStream out(&entry, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData(Magic, sizeof Magic);
    out << Version;
    // leftJustified with truncation makes the key exactly 32 bytes: a shorter one is padded with
    // zero bytes, a longer one cut.
    out.writeRawData(key.leftJustified(KeyBytes, '\0', true).constData(), KeyBytes);
    out << quint64(payload.size());
    out.writeRawData(Sha256(payload).constData(), KeyBytes);
    out.writeRawData(payload.constData(), static_cast<int>(payload.size()));
    return entry;
}

std::optional<PreparedPicture> DecodeCacheEntry(const QByteArray& bytes, const QByteArray& key, const MatchSettings& settings)
{
    // A key not 32 bytes long could never equal the stored one; fewer bytes than the header, or no
    // magic, is no entry.
    if (key.size() != KeyBytes || bytes.size() < HeaderBytes || std::memcmp(bytes.constData(), Magic, sizeof Magic) != 0)
        return std::nullopt;
    QDataStream in(bytes);
    in.setByteOrder(QDataStream::LittleEndian);
    in.setFloatingPointPrecision(QDataStream::SinglePrecision);
    in.skipRawData(sizeof Magic);
    quint32 version = 0;
    quint64 length = 0;
    in >> version;
    QByteArray storedKey(KeyBytes, '\0'), checksum(KeyBytes, '\0');
    in.readRawData(storedKey.data(), KeyBytes);
    in >> length;
    in.readRawData(checksum.data(), KeyBytes);
    // The stated length must equal exactly what follows the header, so a truncated file or one
    // with bytes appended is refused before hashing.
    if (in.status() != QDataStream::Ok || version != Version || storedKey != key ||
        length != static_cast<quint64>(bytes.size() - HeaderBytes))
        return std::nullopt;
    const QByteArray payload = bytes.mid(HeaderBytes);
    if (Sha256(payload) != checksum)
        return std::nullopt;

    // The checksum holds against damage; the bounds hold against anything else.
    QDataStream body(payload);
    body.setByteOrder(QDataStream::LittleEndian);
    body.setFloatingPointPrecision(QDataStream::SinglePrecision);
    PreparedPicture picture;
    qint32 ownW = 0, ownH = 0, workW = 0, workH = 0;
    body >> ownW >> ownH >> picture.scale >> workW >> workH;
    // For example, own width 4000 at scale 0.25 gives 1000, so a stored working width of 1003 is
    // refused.
    if (body.status() != QDataStream::Ok || ownW <= 0 || ownH <= 0 || workW <= 0 || workH <= 0 ||
        std::max(workW, workH) > settings.originalSide || !Finite(picture.scale) || picture.scale <= 0 ||
        std::abs(picture.scale * ownW - workW) > 2)
        return std::nullopt;
    picture.size = QSize(ownW, ownH);
    picture.working = cv::Size(workW, workH);
    // The count's ceiling, checked before reserving, so a large stored count allocates nothing.
    const int mostFeatures = 4 * (settings.originalFeatures + settings.halfFeatures);
    for (PictureFeatures& view : picture.views) {
        qint32 count = 0;
        body >> view.contentArea >> count;
        if (body.status() != QDataStream::Ok || count < 0 || count > mostFeatures || !Finite(view.contentArea) ||
            view.contentArea < 0 || view.contentArea > static_cast<double>(workW) * workH)
            return std::nullopt;
        view.points.reserve(static_cast<std::size_t>(count));
        view.sizes.reserve(static_cast<std::size_t>(count));
        for (int k = 0; k < count; ++k) {
            double x = 0, y = 0, size = 0;
            body >> x >> y >> size;
            // Points lie inside the working rectangle, its edges included; sizes are positive and
            // at most four times the working side.
            if (!Finite(x) || !Finite(y) || !Finite(size) || x < 0 || y < 0 || x > workW || y > workH || size <= 0 ||
                size > 4.0 * settings.originalSide)
                return std::nullopt;
            view.points.emplace_back(static_cast<float>(x), static_cast<float>(y));
            view.sizes.push_back(static_cast<float>(size));
        }
        view.descriptors = cv::Mat(count, 32, CV_8U);
        for (int k = 0; k < count; ++k) {
            if (body.readRawData(reinterpret_cast<char*>(view.descriptors.ptr(k)), 32) != 32)
                return std::nullopt;
        }
        // With no features the descriptors become a default Mat rather than a 0 x 32 one.
        if (count == 0)
            view.descriptors = cv::Mat();
    }
    qint32 smallW = 0, smallH = 0;
    body >> smallW >> smallH;
    // The reduced size must be the one SmallSize derives from the working size under these
    // settings, which also bounds the pixel read that follows.
    if (body.status() != QDataStream::Ok || cv::Size(smallW, smallH) != SmallSize(picture.working, settings))
        return std::nullopt;
    picture.small = cv::Mat(smallH, smallW, CV_8UC1);
    for (int r = 0; r < smallH; ++r) {
        if (body.readRawData(reinterpret_cast<char*>(picture.small.ptr(r)), smallW) != smallW)
            return std::nullopt;
    }
    // Payload bytes left over mean another layout, so the entry is refused.
    if (body.status() != QDataStream::Ok || !body.atEnd())
        return std::nullopt;
    return picture;
}
