// The matching engine on labelled sets made from real photographs, in three parts
// (MATCH_BENCH_PARTS=corpus,sweep picks them; both by default):
//
// corpus: 20 originals (crops of about 1000 pixels, each with the seller's mark), every
//   kind of copy and pairs of them, small copies of 200-300 pixels, and several hundred
//   pictures that are no copies: other photographs, made-up scenes, pictures that share
//   only the seller's mark or a small patch of an original, and pictures with large flat
//   areas (an evening sky, a studio background, calm water) that carry the seller's mark
//   where the originals carry it or elsewhere, turned and scaled, at several sizes;
//   flat illustrations whose only detail is one wavy edge, and wallpapers of thin lines
//   and grids. Prints recall of 盗图 per kind, false 盗图 and the 疑似 share among the
//   non-copies, and pictures per second; then the verdicts on the most detailed patch of
//   each original pasted into other pictures (never 盗图); then, with six plain originals
//   added to the catalogue (one wavy edge, low-poly shapes, a sky), the verdicts on the
//   edges and lines (never 盗图) with and without the rule that a copy shows detail
//   beyond one edge or line, and which originals are named too plain; and the same table for a plain
//   64-bit perceptual hash at its best threshold that makes no false copy.
// sweep: catalogues of 20, 200, 1000 and 5000 originals (MATCH_BENCH_SWEEP=20,200 picks
//   sizes), tiles cut from photographs with no two sharing pixels, each with the
//   seller's mark, against the same candidates: every kind of copy of each of the first
//   20 originals and 100 tiles of photographs in no catalogue. Each size runs in a
//   process of its own and reports pictures per second, CPU time per picture, peak
//   memory, the originals' preparation with an empty cache and again with the cache
//   it filled, and recall by kind.
//
// The photographs: the corpus and the sweep's copied originals and unrelated tiles come
// from Debian's mate-backgrounds (/usr/share/backgrounds/mate/nature; MATCH_BENCH_PHOTOS=
// <folder or JPEG photograph>:... takes others). The sweep's other originals come from
// the wallpapers in /usr/share/backgrounds and /usr/share/wallpapers/*/contents/images
// (MATCH_BENCH_SWEEP_PHOTOS=<folder>:... takes others): with mate-backgrounds,
// ukui-wallpapers, lomiri-wallpapers, lomiri-wallpapers-16.04, lomiri-wallpapers-20.04,
// plasma-workspace-wallpapers, gnome-backgrounds and sway-backgrounds installed
// (apt-get install ..., by hand: the tests do not need them) they give about 5,300
// tiles of 256 pixels that are not plain. MATCH_BENCH_DATA=<folder> keeps the sweep's
// files there for the next run. Without the photographs it says so and ends.

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <QtConcurrent/QtConcurrentMap>
#include <algorithm>
#include <array>
#include <cstdio>
#include <functional>
#include <map>
#include <numeric>
#include <opencv2/features2d.hpp>
#include <opencv2/img_hash.hpp>
#include <opencv2/imgproc.hpp>
#include <random>
#include <time.h>

#include "PlantedCopies.h"
#include "ScratchUserDirs.h"
#include "match/BlockDetail.h"
#include "match/MatchEngine.h"
#include "match/MatchPicture.h"
#include "match/PreparedPicture.h"
#include "process/LocaleSetup.h"
#if __has_include("match/MatchCache.h")
#include "match/MatchCache.h"
#define BENCH_HAS_CACHE 1
#endif

namespace {

constexpr int OriginalCount = 20;
constexpr int OriginalSide = 1000;
// The sweep's tiles: the copied originals, the unrelated candidates, the rest of the catalogue.
constexpr int CopiedTile = 480;
constexpr int UnrelatedTile = 360;
constexpr int CatalogueTile = 256;
constexpr int SweepUnrelated = 100;
const QString Seller = QStringLiteral("莫尔凡 旗舰店");

struct Sample {
    QString kind;
    bool copy = false;
    int original = -1; // for copies
    QByteArray bytes;
    // Of a copy: the blocks of its original's detail it shows (-1: not counted).
    int detailShown = -1;
};

struct Photo {
    QString name;
    QImage picture;
    QList<QRect> used; // cut out for originals
};

QRectF Part(std::mt19937& random, double low, double high)
{
    std::uniform_real_distribution<double> share(low, high);
    const double w = share(random), h = share(random);
    std::uniform_real_distribution<double> at(0, 1);
    return QRectF((1 - w) * at(random), (1 - h) * at(random), w, h);
}

// How much of a picture shows detail: of a 10 x 10 grid over it brought to 200 pixels
// (grain gone), the cells whose grey levels change steeply on average.
int Detail(const QImage& picture)
{
    const QImage grey = picture.scaled(200, 200, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                            .convertToFormat(QImage::Format_Grayscale8);
    const cv::Mat view(grey.height(), grey.width(), CV_8UC1, const_cast<uchar*>(grey.constBits()),
                       static_cast<size_t>(grey.bytesPerLine()));
    cv::Mat dx, dy, steep;
    cv::Sobel(view, dx, CV_32F, 1, 0);
    cv::Sobel(view, dy, CV_32F, 0, 1);
    cv::magnitude(dx, dy, steep);
    int detailed = 0;
    for (int y = 0; y < 200; y += 20) {
        for (int x = 0; x < 200; x += 20)
            detailed += cv::mean(steep(cv::Rect(x, y, 20, 20)))[0] > 40;
    }
    return detailed;
}

QImage ReadPhoto(const QString& path)
{
    QImageReader reader(path);
    reader.setAllocationLimit(0);
    return reader.read().convertToFormat(QImage::Format_RGB32);
}

// The JPEG and PNG pictures of folders (not below them) and single files, separated by colons.
QStringList PhotoPaths(const QString& where)
{
    QStringList paths;
    for (const QString& place : where.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        const QDir folder(place);
        if (QFileInfo(place).isDir()) {
            for (const QString& name : folder.entryList({QStringLiteral("*.jpg"), QStringLiteral("*.jpeg"), QStringLiteral("*.png"), QStringLiteral("*.webp")},
                                                        QDir::Files, QDir::Name))
                paths << folder.filePath(name);
        } else if (QFileInfo(place).isFile()) {
            paths << place;
        }
    }
    return paths;
}

// Crops of 800 to OriginalSide pixels, apart from each other, the most detailed ones
// first: a product picture shows its product, not an empty blur.
QList<QImage> CutOriginals(QList<Photo>& photos)
{
    struct Crop {
        int detail;
        int photo;
        QRect rect;
    };
    std::vector<Crop> crops;
    for (int p = 0; p < photos.size(); ++p) {
        const QImage& picture = photos[p].picture;
        const int w = picture.width(), h = picture.height();
        for (const int side : {std::min(OriginalSide, h), std::min(900, h), std::min(800, h)}) {
            for (int kx = 0; kx <= 6; ++kx) {
                for (int ky = 0; ky <= 2; ++ky) {
                    const QRect rect((w - side) * kx / 6, (h - side) * ky / 2, side, side);
                    crops.push_back({Detail(picture.copy(rect)), p, rect});
                }
            }
        }
    }
    std::stable_sort(crops.begin(), crops.end(), [](const Crop& a, const Crop& b) { return a.detail > b.detail; });
    QList<QImage> originals;
    for (std::size_t k = 0; k < crops.size() && originals.size() < OriginalCount; ++k) {
        QList<QRect>& used = photos[crops[k].photo].used;
        const QRect apart = crops[k].rect.adjusted(-20, -20, 20, 20);
        if (std::any_of(used.begin(), used.end(), [&](const QRect& u) { return u.intersects(apart); }))
            continue;
        used << crops[k].rect;
        originals << planted::Marked(photos[crops[k].photo].picture.copy(crops[k].rect), Seller);
    }
    return originals;
}

// Pieces of the photographs that no original overlaps.
QList<QImage> OtherPhotoPieces(const QList<Photo>& photos, std::mt19937& random, int perPhoto)
{
    QList<QImage> pieces;
    for (const Photo& photo : photos) {
        const int w = photo.picture.width(), h = photo.picture.height();
        int found = 0;
        for (int attempt = 0; attempt < 400 && found < perPhoto; ++attempt) {
            const int side = std::uniform_int_distribution<int>(280, std::min(900, std::min(w, h)))(random);
            const int x = std::uniform_int_distribution<int>(0, w - side)(random);
            const int y = std::uniform_int_distribution<int>(0, h - side)(random);
            const QRect rect(x, y, side, std::min(h - y, side * 3 / 4 + side / 4 * (attempt % 2)));
            const bool free = std::none_of(photo.used.begin(), photo.used.end(),
                                           [&](const QRect& u) { return u.adjusted(-20, -20, 20, 20).intersects(rect); });
            if (!free)
                continue;
            pieces << photo.picture.copy(rect);
            ++found;
        }
    }
    return pieces;
}

QByteArray Jpeg(const QImage& picture)
{
    return planted::Encoded(picture, "JPEG", 85);
}

using Change = std::function<QImage(const QImage&)>;

// The ways a copy is made, each drawing on `random` and, for a collage, on `unrelated`.
// A crop puts the part of the picture it keeps in `kept` when one is given.
std::vector<std::pair<QString, Change>> CopyKinds(std::mt19937& random, const QList<QImage>& unrelated,
                                                  QRectF* kept = nullptr)
{
    auto pick = [&random](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
    auto real = [&random](double low, double high) { return std::uniform_real_distribution<double>(low, high)(random); };
    auto others = [&random, &unrelated, pick] {
        return QList<QImage>{unrelated[pick(unrelated.size())], unrelated[pick(unrelated.size())],
                             unrelated[pick(unrelated.size())]};
    };
    auto sign = [pick] { return pick(2) ? 1.0 : -1.0; };
    // Never below 200 pixels on the longer side: smaller ones are the small copies' kind.
    auto factor = [real](const QImage& p, double low, double high) {
        return std::max(real(low, high), 200.0 / std::max(p.width(), p.height()));
    };
    return {
        {QStringLiteral("缩放"), [=](const QImage& p) { return planted::Resized(p, pick(3) ? factor(p, 0.3, 0.6) : real(1.3, 1.6)); }},
        {QStringLiteral("裁剪"), [&random, kept](const QImage& p) {
             const QRectF part = Part(random, 0.55, 0.8);
             if (kept)
                 *kept = part;
             return planted::Cropped(p, part);
         }},
        {QStringLiteral("加框"), [=](const QImage& p) { return planted::Framed(p, real(0.06, 0.15), QColor::fromHsv(pick(360), 80, 230)); }},
        {QStringLiteral("镜像"), [](const QImage& p) { return planted::Mirrored(p); }},
        {QStringLiteral("调色"), [=](const QImage& p) { return planted::Tinted(p, QColor::fromHsv(pick(360), 255, 255), real(0.2, 0.35), real(-0.15, 0.15)); }},
        {QStringLiteral("旋转"), [=](const QImage& p) { return planted::Rotated(p, sign() * real(3, 10)); }},
        {QStringLiteral("水印"), [](const QImage& p) { return planted::Stamped(p, QStringLiteral("好物优选店")); }},
        {QStringLiteral("价格条"), [=](const QImage& p) { return planted::PriceBanner(p, QStringLiteral("¥ 99 包邮"), real(0.12, 0.2)); }},
        {QStringLiteral("拼图"), [=](const QImage& p) { return planted::Collage(p, others(), pick(4)); }},
        {QStringLiteral("截图"), [=](const QImage& p) { return planted::Screenshot(p, real(0.7, 0.95)); }},
        {QStringLiteral("小图"), [=](const QImage& p) { return planted::Resized(p, real(200, 300) / std::max(p.width(), p.height())); }},
    };
}

// Pictures that are mostly flat or smoothly graded and carry the seller's mark: where the
// originals carry it, or elsewhere, turned and scaled; at several sizes.
QList<Sample> FlatMarkSamples(const QList<QImage>& unrelated, std::mt19937& random, int count)
{
    auto pick = [&random](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
    auto real = [&random](double low, double high) { return std::uniform_real_distribution<double>(low, high)(random); };
    const std::pair<QString, planted::FlatKind> kinds[] = {{QStringLiteral("天空+水印"), planted::FlatKind::Sky},
                                                           {QStringLiteral("影棚+水印"), planted::FlatKind::Studio},
                                                           {QStringLiteral("水面+水印"), planted::FlatKind::Water}};
    const int sides[] = {300, 600, 1000};
    QList<Sample> samples;
    for (int k = 0; k < count; ++k) {
        const auto& [name, kind] = kinds[k % 3];
        const int side = sides[(k / 3) % 3];
        const QImage flat = planted::FlatScene(static_cast<quint32>(5000 + k), QSize(side, (k / 9) % 2 ? side * 3 / 4 : side),
                                               kind, unrelated[pick(unrelated.size())]);
        QImage marked;
        if (k % 2 == 0)
            marked = planted::Marked(flat, Seller);
        else
            marked = planted::MarkedAt(flat, Seller, QPointF(real(0.15, 0.85), real(0.1, 0.9)), real(0.6, 1.6), real(-30, 30));
        samples.append({name, false, -1, Jpeg(marked)});
    }
    return samples;
}

// Where a picture shows most detail: of the windows of w x h (fractions of the picture)
// above its bottom 15 % (where the originals carry the seller's mark), the one whose grey
// levels change most steeply.
QRectF MostDetailed(const QImage& picture, double w, double h)
{
    const QImage grey = picture.scaled(200, 200, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                            .convertToFormat(QImage::Format_Grayscale8);
    const cv::Mat view(grey.height(), grey.width(), CV_8UC1, const_cast<uchar*>(grey.constBits()),
                       static_cast<size_t>(grey.bytesPerLine()));
    cv::Mat dx, dy, steep, sums;
    cv::Sobel(view, dx, CV_32F, 1, 0);
    cv::Sobel(view, dy, CV_32F, 0, 1);
    cv::magnitude(dx, dy, steep);
    cv::integral(steep, sums, CV_64F);
    const int ww = static_cast<int>(w * 200), hh = static_cast<int>(h * 200);
    double best = -1;
    QRectF part;
    for (int y = 0; y + hh <= 170; y += 4) {
        for (int x = 0; x + ww <= 200; x += 4) {
            const double sum = sums.at<double>(y + hh, x + ww) - sums.at<double>(y, x + ww) - sums.at<double>(y + hh, x) + sums.at<double>(y, x);
            if (sum > best) {
                best = sum;
                part = QRectF(x / 200.0, y / 200.0, w, h);
            }
        }
    }
    return part;
}

// The most detailed patch of 3-8 % of each original (on a blurred original, all of its
// detail), at its own size, pasted into an unrelated picture, a flat picture, or a flat
// picture with the seller's mark. No copy, though one with an eighth or more of an
// original's detail is worth the seller's look (疑似): counted apart from the non-copies.
// Drawn from a generator of their own, so the set stays as it was.
QList<Sample> DetailPatchSamples(const QList<QImage>& originals, const QList<QImage>& unrelated, quint32 seed)
{
    std::mt19937 random(seed);
    auto pick = [&random](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
    auto real = [&random](double low, double high) { return std::uniform_real_distribution<double>(low, high)(random); };
    const planted::FlatKind flats[] = {planted::FlatKind::Sky, planted::FlatKind::Studio, planted::FlatKind::Water};
    QList<Sample> samples;
    for (int o = 0; o < originals.size(); ++o) {
        for (int variant = 0; variant < 3; ++variant) {
            const QImage& other = unrelated[pick(unrelated.size())];
            QImage base = variant == 0 ? planted::Resized(other, 1000.0 / other.width())
                                       : planted::FlatScene(seed + static_cast<quint32>(3 * o + variant), QSize(1000, 800),
                                                            flats[pick(3)], unrelated[pick(unrelated.size())]);
            if (variant == 2)
                base = planted::Marked(base, Seller);
            const double w = real(0.17, 0.28), h = real(0.17, 0.28);
            samples.append({QStringLiteral("仅同细节块"), false, -1,
                            Jpeg(planted::Pasted(base, originals[o], MostDetailed(originals[o], w, h),
                                                 QPointF(real(0, 0.6), real(0, 0.6))))});
        }
    }
    return samples;
}

// Pictures whose detail lies along a few edges or lines, which chance lays over a plain
// original's one edge: flat illustrations whose only detail is one wavy edge, and flat
// wallpapers of thin lines and grids, at several sizes. No copies of anything. Drawn from
// a generator of their own, so the rest of the set stays as it was.
QList<Sample> EdgeAndLineSamples(quint32 seed, int count)
{
    const int sides[] = {360, 480, 720, 1000};
    QList<Sample> samples;
    for (int k = 0; k < count; ++k) {
        const int side = sides[(k / 3) % 4];
        const QSize size(side, (k / 12) % 2 ? side * 3 / 4 : side);
        const auto kind = std::array{planted::PlainKind::WavyEdge, planted::PlainKind::LineGrid, planted::PlainKind::Lines}[k % 3];
        samples.append({kind == planted::PlainKind::WavyEdge ? QStringLiteral("单边插画") : QStringLiteral("细线壁纸"), false, -1,
                        Jpeg(planted::PlainPicture(seed + static_cast<quint32>(k), size, kind))});
    }
    return samples;
}

// Plain originals among the catalogue: 480-pixel flat illustrations with one wavy edge,
// flat low-poly shapes and plain skies, each with the seller's mark.
QList<QImage> PlainOriginals(quint32 seed)
{
    QList<QImage> plain;
    for (int k = 0; k < 6; ++k) {
        const auto kind = std::array{planted::PlainKind::WavyEdge, planted::PlainKind::LowPoly, planted::PlainKind::Sky}[k % 3];
        plain << planted::Marked(planted::PlainPicture(seed + static_cast<quint32>(k), QSize(480, 480), kind), Seller);
    }
    return plain;
}

// The blocks of an original's detail that the part of it a copy shows (fractions of its
// width and height) holds: the original as the engine compares it (brought to its working
// size, reduced and softened), its blocks inside the part and clear of the seller's mark
// whose detail the engine counts. A copy showing fewer blocks than the engine must find
// for a verdict shows nothing it may count as found: a crop of a blurred original's blur
// is as plain as a sky.
int DetailBlocksShown(const QImage& original, const QRectF& part)
{
    const MatchSettings settings;
    const MatchPicture picture = DecodeMatchPicture(Jpeg(original), settings.originalSide, settings);
    cv::Mat small;
    cv::resize(picture.grey, small, SmallSize(picture.grey.size(), settings), 0, 0, cv::INTER_AREA);
    cv::GaussianBlur(small, small, cv::Size(), 1.0);
    const QRectF mark(0.64, 0.86, 0.36, 0.14); // where planted::Marked draws it, and a little more
    const int b = settings.blockPixels;
    int shown = 0;
    for (int y = 0; y + b <= small.rows; y += b) {
        for (int x = 0; x + b <= small.cols; x += b) {
            const QRectF block(static_cast<double>(x) / small.cols, static_cast<double>(y) / small.rows,
                               static_cast<double>(b) / small.cols, static_cast<double>(b) / small.rows);
            if (part.contains(block) && !block.intersects(mark))
                shown += BlockDetail(small(cv::Rect(x, y, b, b))).rms >= settings.flatBlock;
        }
    }
    return shown;
}

QList<Sample> MakeSet(const QList<QImage>& originals, const QList<QImage>& unrelated, std::mt19937& random)
{
    QList<Sample> set;
    auto pick = [&random](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
    auto real = [&random](double low, double high) { return std::uniform_real_distribution<double>(low, high)(random); };
    const char* formats[] = {"WEBP", "PNG", "BMP", "JPEG"};
    QRectF kept;
    const std::vector<std::pair<QString, Change>> kinds = CopyKinds(random, unrelated, &kept);
    std::map<QString, Change> byName(kinds.begin(), kinds.end());
    const QRectF whole(0, 0, 1, 1);
    for (int o = 0; o < originals.size(); ++o) {
        const QImage& original = originals[o];
        const int detail = DetailBlocksShown(original, whole);
        set.append({QStringLiteral("换格式"), true, o, planted::Encoded(original, formats[o % 4], o % 4 == 3 ? 35 : 70), detail});
        for (const auto& [name, change] : kinds) {
            kept = whole;
            const QByteArray bytes = Jpeg(change(original));
            set.append({name, true, o, bytes, kept == whole ? detail : DetailBlocksShown(original, kept)});
        }
        const QList<std::pair<QString, QString>> pairs{{QStringLiteral("裁剪"), QStringLiteral("镜像")},
                                                      {QStringLiteral("缩放"), QStringLiteral("水印")},
                                                      {QStringLiteral("调色"), QStringLiteral("拼图")},
                                                      {QStringLiteral("旋转"), QStringLiteral("价格条")},
                                                      {QStringLiteral("裁剪"), QStringLiteral("截图")},
                                                      {QStringLiteral("加框"), QStringLiteral("镜像")}};
        for (const auto& [first, second] : pairs) {
            kept = whole;
            const QByteArray bytes = Jpeg(byName[second](byName[first](original)));
            set.append({first + "+" + second, true, o, bytes, kept == whole ? detail : DetailBlocksShown(original, kept)});
        }
    }
    for (const QImage& picture : unrelated)
        set.append({QStringLiteral("无关图片"), false, -1, Jpeg(picture)});
    for (int k = 0; k < 60; ++k) {
        const QImage base = unrelated[pick(unrelated.size())];
        set.append({QStringLiteral("仅同水印"), false, -1, Jpeg(planted::Marked(planted::Resized(base, 1000.0 / base.width()), Seller))});
    }
    for (int k = 0; k < 60; ++k) {
        const QImage base = planted::Resized(unrelated[pick(unrelated.size())], 1.0);
        const QImage& source = originals[pick(originals.size())];
        // A patch of 3-8 % of the original's area, at its own size, anywhere.
        const double w = real(0.17, 0.28), h = real(0.17, 0.28);
        const QRectF part(real(0, 1 - w), real(0, 0.85 - h), w, h);
        set.append({QStringLiteral("仅同小块"), false, -1,
                    Jpeg(planted::Pasted(base.scaled(1000, 1000 * base.height() / base.width()), source, part,
                                         QPointF(real(0, 0.6), real(0, 0.6))))});
    }
    set.append(FlatMarkSamples(unrelated, random, 180));
    return set;
}

struct Tally {
    int total = 0, copies = 0, suspects = 0;
};

void PrintTable(const char* title, const QList<Sample>& set, const std::function<bool(int)>& isCopy,
                const std::function<bool(int)>& isSuspect, double perSecond)
{
    std::map<QString, Tally> byKind;
    QStringList order;
    for (int i = 0; i < set.size(); ++i) {
        Tally& t = byKind[set[i].kind];
        if (t.total == 0)
            order << set[i].kind;
        ++t.total;
        t.copies += isCopy(i);
        t.suspects += isSuspect(i);
    }
    std::printf("\n%s\n  %-16s %6s %8s %8s\n", title, "kind", "count", "盗图", "疑似");
    Tally copies, others;
    double worst = 1;
    for (const QString& kind : order) {
        const Tally& t = byKind[kind];
        const bool copy = set[std::find_if(set.begin(), set.end(), [&](const Sample& s) { return s.kind == kind; }) - set.begin()].copy;
        std::printf("  %-16s %6d %7.1f%% %7.1f%%\n", kind.toUtf8().constData(), t.total, 100.0 * t.copies / t.total,
                    100.0 * t.suspects / t.total);
        Tally& sum = copy ? copies : others;
        sum.total += t.total;
        sum.copies += t.copies;
        sum.suspects += t.suspects;
        if (copy)
            worst = std::min(worst, static_cast<double>(t.copies) / t.total);
    }
    const double recall = static_cast<double>(copies.copies) / copies.total;
    const double suspectShare = static_cast<double>(others.suspects) / others.total;
    std::printf("  recall of 盗图: %.1f%% overall, lowest kind %.1f%% (target every kind >= 95%%, small copies >= 90%%: %s)\n",
                100 * recall, 100 * worst, worst >= 0.95 ? "met" : "see the kinds");
    std::printf("  non-copies: %d, false 盗图 %d (target 0: %s), 疑似 %.1f%% (target <= 1%%: %s)\n", others.total,
                others.copies, others.copies == 0 ? "met" : "NOT met", 100 * suspectShare,
                suspectShare <= 0.01 ? "met" : "NOT met");
    std::printf("  %.1f pictures per second on %d threads\n", perSecond, QThread::idealThreadCount());
}

// Copies that show fewer blocks of their original's detail than a verdict needs found:
// the engine can find them only by counting plain areas, which it never does. Then recall
// by kind of the other copies.
void PrintPlainCopies(const QList<Sample>& set, const std::function<bool(int)>& isCopy, int fewest)
{
    std::map<QString, Tally> byKind, plainByKind;
    QStringList order;
    Tally plain;
    for (int i = 0; i < set.size(); ++i) {
        if (!set[i].copy || set[i].detailShown < 0)
            continue;
        if (!byKind.contains(set[i].kind))
            order << set[i].kind;
        Tally& t = set[i].detailShown < fewest ? plainByKind[set[i].kind] : byKind[set[i].kind];
        ++t.total;
        t.copies += isCopy(i);
        plain.total += set[i].detailShown < fewest;
        plain.copies += set[i].detailShown < fewest && isCopy(i);
    }
    QStringList plainKinds, low;
    double worst = 1;
    for (const QString& kind : order) {
        if (const Tally& p = plainByKind[kind]; p.total > 0)
            plainKinds << QStringLiteral("%1 %2").arg(kind).arg(p.total);
        const Tally& t = byKind[kind];
        const double recall = t.total > 0 ? static_cast<double>(t.copies) / t.total : 1.0;
        worst = std::min(worst, recall);
        if (recall < 0.95)
            low << QStringLiteral("%1 %2 of %3").arg(kind).arg(t.copies).arg(t.total);
    }
    std::printf("  copies showing fewer than %d blocks of their original's detail (what a verdict needs found): %d (%s), "
                "found %d\n",
                fewest, plain.total, plainKinds.join(QStringLiteral(", ")).toUtf8().constData(), plain.copies);
    std::printf("  recall of 盗图 of the other copies: lowest kind %.1f%% (%s)\n", 100 * worst,
                low.isEmpty() ? "every kind >= 95%" : low.join(QStringLiteral(", ")).toUtf8().constData());
}

double ProcessCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + t.tv_nsec / 1e9;
}

// The process's peak resident memory since it started its program (the rusage figure
// keeps the peak of the process it was forked from).
double PeakMegabytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return -1;
}

double LoadAverage()
{
    double load[1] = {0};
    return getloadavg(load, 1) == 1 ? load[0] : -1;
}

cv::Mat Bgr(const QByteArray& bytes)
{
    const QImage picture = QImage::fromData(bytes).convertToFormat(QImage::Format_RGB888);
    if (picture.isNull())
        return {};
    cv::Mat rgb(picture.height(), picture.width(), CV_8UC3, const_cast<uchar*>(picture.constBits()),
                static_cast<size_t>(picture.bytesPerLine()));
    cv::Mat bgr;
    cv::cvtColor(rgb, bgr, cv::COLOR_RGB2BGR);
    return bgr;
}

std::unique_ptr<MatchEngine> NewEngine([[maybe_unused]] const QString& cacheFolder)
{
#ifdef BENCH_HAS_CACHE
    return std::make_unique<MatchEngine>(MatchSettings{}, cacheFolder);
#else
    return std::make_unique<MatchEngine>();
#endif
}

int RunCorpus()
{
    const QString where = qEnvironmentVariable("MATCH_BENCH_PHOTOS", QStringLiteral("/usr/share/backgrounds/mate/nature"));
    QList<Photo> photos;
    for (const QString& path : PhotoPaths(where)) {
        const QImage picture = ReadPhoto(path);
        if (!picture.isNull() && std::min(picture.width(), picture.height()) >= 700)
            photos.append({QFileInfo(path).fileName(), picture, {}});
    }
    if (photos.size() < 8) {
        std::printf("match_bench needs at least 8 photographs of 700 pixels or more in %s (Debian: apt-get install "
                    "mate-backgrounds; or MATCH_BENCH_PHOTOS=<folder or photo>:...); corpus skipped\n",
                    where.toUtf8().constData());
        return 0;
    }
    // MATCH_BENCH_SEED: other copies and non-copies of the same originals.
    const quint32 seed = qEnvironmentVariableIsSet("MATCH_BENCH_SEED") ? qEnvironmentVariable("MATCH_BENCH_SEED").toUInt() : 20240611;
    std::mt19937 random(seed);
    const QList<QImage> originals = CutOriginals(photos);
    QList<QImage> unrelated = OtherPhotoPieces(photos, random, 16);
    for (quint32 scene = 1; scene <= 100; ++scene)
        unrelated << planted::Scene(scene * 7919, QSize(600 + static_cast<int>(scene % 5) * 100, 800));
    QElapsedTimer made;
    made.start();
    QList<Sample> set = MakeSet(originals, unrelated, random);
    const QList<Sample> edgesAndLines = EdgeAndLineSamples(seed + 3, 90);
    set += edgesAndLines;
    const QList<Sample> patches = DetailPatchSamples(originals, unrelated, seed + 2);
    std::printf("corpus: %lld originals from %lld photographs in %s, %lld candidates and %lld patches apart (made in %.1f s)\n",
                static_cast<long long>(originals.size()), static_cast<long long>(photos.size()),
                where.toUtf8().constData(), static_cast<long long>(set.size()), static_cast<long long>(patches.size()),
                made.elapsed() / 1000.0);

    // MATCH_BENCH_SAVE=<folder>: the set as files, to look at.
    if (const QString save = qEnvironmentVariable("MATCH_BENCH_SAVE"); !save.isEmpty()) {
        QDir().mkpath(save);
        for (int o = 0; o < originals.size(); ++o)
            originals[o].save(QDir(save).filePath(QStringLiteral("original-%1.png").arg(o)));
        const QList<Sample> all = set + patches;
        for (int i = 0; i < all.size(); ++i) {
            QFile file(QDir(save).filePath(QStringLiteral("%1-%2.jpg").arg(all[i].kind).arg(i)));
            if (file.open(QIODevice::WriteOnly))
                file.write(all[i].bytes);
        }
    }

    QTemporaryDir cache;
    std::unique_ptr<MatchEngine> engine = NewEngine(cache.path());
    QList<PictureInput> originalInputs;
    for (int o = 0; o < originals.size(); ++o)
        originalInputs.append({QStringLiteral("original-%1.jpg").arg(o), Jpeg(originals[o])});
    QElapsedTimer timer;
    timer.start();
    engine->SetOriginals(originalInputs).waitForFinished();
    const double prepareSeconds = timer.elapsed() / 1000.0;
    QList<PictureInput> candidates;
    for (int i = 0; i < set.size(); ++i)
        candidates.append({QStringLiteral("%1-%2").arg(set[i].kind).arg(i), set[i].bytes});
    const double loadBefore = LoadAverage();
    timer.start();
    const double cpuBefore = ProcessCpuSeconds();
    QFuture<MatchResult> future = engine->Match(candidates);
    future.waitForFinished();
    const double seconds = timer.elapsed() / 1000.0;
    const double cpuSeconds = ProcessCpuSeconds() - cpuBefore;
    const QList<MatchResult> results = future.results();
    std::printf("originals prepared in %.2f s; load average %.1f before matching, %.1f after\n", prepareSeconds,
                loadBefore, LoadAverage());
    auto copyFound = [&](int i) { return results[i].verdict == Verdict::Copy && (!set[i].copy || results[i].original == set[i].original); };
    PrintTable("matching engine", set, copyFound, [&](int i) { return results[i].verdict == Verdict::Suspect; },
               set.size() / seconds);
    PrintPlainCopies(set, copyFound, MatchSettings{}.fewestFoundBlocks);
    // The machine is shared: the CPU time tells what the cores would do if they were free.
    std::printf("  CPU time %.1f ms per picture: %.1f pictures per second on %d free cores\n",
                1000 * cpuSeconds / set.size(), set.size() * QThread::idealThreadCount() / cpuSeconds,
                QThread::idealThreadCount());
    // A few of the wrong verdicts of each kind, to see what went wrong.
    std::map<QString, int> shown;
    for (int i = 0; i < set.size(); ++i) {
        const bool wrong = set[i].copy ? !copyFound(i) : results[i].verdict != Verdict::Unrelated;
        if (wrong && shown[set[i].kind]++ < 4) {
            std::printf("    %s: %s %d (original %d, expected %d) %s", candidates[i].name.toUtf8().constData(),
                        VerdictText(results[i].verdict), results[i].similarity, results[i].original, set[i].original,
                        results[i].note.toUtf8().constData());
            std::printf(set[i].copy ? "; shows %d blocks of its original's detail\n" : "\n", set[i].detailShown);
        }
    }

    // The patches apart: never 盗图.
    QList<PictureInput> patchInputs;
    for (int k = 0; k < patches.size(); ++k)
        patchInputs.append({QStringLiteral("%1-%2").arg(patches[k].kind).arg(set.size() + k), patches[k].bytes});
    QFuture<MatchResult> patchFuture = engine->Match(patchInputs);
    patchFuture.waitForFinished();
    int patchCopies = 0, patchSuspects = 0;
    for (int k = 0; k < patches.size(); ++k) {
        const MatchResult r = patchFuture.resultAt(k);
        patchCopies += r.verdict == Verdict::Copy;
        patchSuspects += r.verdict == Verdict::Suspect;
        if (r.verdict == Verdict::Copy)
            std::printf("    %s: 盗图 %d (original %d) %s\n", patchInputs[k].name.toUtf8().constData(), r.similarity, r.original,
                        r.note.toUtf8().constData());
    }
    std::printf("  the most detailed patch of each original, apart (%lld): false 盗图 %d (target 0: %s), 疑似 %d\n",
                static_cast<long long>(patches.size()), patchCopies, patchCopies == 0 ? "met" : "NOT met", patchSuspects);

    // The same originals and six plain ones, against the pictures of edges
    // and lines, a re-saved copy of each original (quality 40) and two more of each plain
    // one; with the rule that a copy needs detail beyond one edge or line, and without it
    // (as the engine was before it).
    const QList<QImage> plain = PlainOriginals(seed + 4);
    QList<PictureInput> plainCatalogue = originalInputs;
    for (int k = 0; k < plain.size(); ++k)
        plainCatalogue.append({QStringLiteral("plain-%1.jpg").arg(k), Jpeg(plain[k])});
    QList<PictureInput> plainCandidates;
    for (int k = 0; k < edgesAndLines.size(); ++k)
        plainCandidates.append({QStringLiteral("%1-%2").arg(edgesAndLines[k].kind).arg(k), edgesAndLines[k].bytes});
    QList<int> copied;
    for (int o = 0; o < plainCatalogue.size(); ++o) {
        const QImage original = QImage::fromData(*plainCatalogue[o].bytes);
        plainCandidates.append({QStringLiteral("re-saved %1").arg(o), planted::Encoded(original, "JPEG", 40)});
        copied << o;
        if (o >= originals.size()) {
            plainCandidates.append({QStringLiteral("resized %1").arg(o), Jpeg(planted::Resized(original, 0.7))});
            plainCandidates.append({QStringLiteral("cropped %1").arg(o), Jpeg(planted::Cropped(original, QRectF(0.1, 0.05, 0.8, 0.8)))});
            copied << o << o;
        }
    }
    for (const bool rule : {true, false}) {
        MatchSettings settings;
        if (!rule)
            settings.fewestSpreadBlocks = settings.fewestSpreadFound = 0;
        MatchEngine plainEngine(settings);
        plainEngine.SetOriginals(plainCatalogue).waitForFinished();
        QFuture<MatchResult> plainFuture = plainEngine.Match(plainCandidates);
        plainFuture.waitForFinished();
        int named = 0, namedPhotos = 0, falseCopies = 0, suspects = 0, photoCopies = 0, plainCopies = 0, plainSuspects = 0;
        for (const PlainOriginal& p : plainEngine.Report().plain)
            (p.original < originals.size() ? namedPhotos : named) += 1;
        const int n = static_cast<int>(edgesAndLines.size());
        for (int k = 0; k < plainCandidates.size(); ++k) {
            const MatchResult r = plainFuture.resultAt(k);
            if (k < n) {
                falseCopies += r.verdict == Verdict::Copy;
                suspects += r.verdict == Verdict::Suspect;
                if (r.verdict == Verdict::Copy && rule)
                    std::printf("    %s: 盗图 %d (original %d) %s\n", plainCandidates[k].name.toUtf8().constData(), r.similarity,
                                r.original, r.note.toUtf8().constData());
                continue;
            }
            const int o = copied[k - n];
            const bool found = r.verdict == Verdict::Copy && r.original == o;
            (o < originals.size() ? photoCopies : plainCopies) += found;
            plainSuspects += o >= originals.size() && r.verdict == Verdict::Suspect;
        }
        std::printf("  %s: with %lld plain originals (one edge, low-poly, sky; %d named too plain, and %d of the %lld photographs), "
                    "edges and lines (%d): false 盗图 %d (target 0: %s), 疑似 %d; re-saved photographs found %d of %lld; "
                    "the plain ones' %lld copies: 盗图 %d, 疑似 %d\n",
                    rule ? "with the rule" : "without it (fewestSpreadBlocks and fewestSpreadFound 0)", static_cast<long long>(plain.size()),
                    named, namedPhotos, static_cast<long long>(originals.size()), n, falseCopies,
                    falseCopies == 0 ? "met" : "NOT met", suspects, photoCopies, static_cast<long long>(originals.size()),
                    static_cast<long long>(plainCandidates.size() - n - originals.size()), plainCopies, plainSuspects);
    }

    // A plain perceptual hash, at the largest distance no non-copy comes within.
    auto hashOf = [](const QByteArray& bytes) {
        cv::Mat hash;
        const cv::Mat picture = Bgr(bytes);
        if (!picture.empty())
            cv::img_hash::PHash::create()->compute(picture, hash);
        return hash;
    };
    QList<QByteArray> originalBytes;
    for (const PictureInput& input : originalInputs)
        originalBytes << *input.bytes;
    const QList<cv::Mat> originalHashes = QtConcurrent::blockingMapped(originalBytes, hashOf);
    QList<int> candidateIndex(set.size());
    std::iota(candidateIndex.begin(), candidateIndex.end(), 0);
    timer.start();
    const QList<std::pair<int, int>> nearest = QtConcurrent::blockingMapped(candidateIndex, [&](int i) {
        const cv::Mat hash = hashOf(set[i].bytes);
        std::pair<int, int> best{65, -1};
        for (int o = 0; o < originalHashes.size() && !hash.empty(); ++o) {
            const int d = static_cast<int>(cv::norm(hash, originalHashes[o], cv::NORM_HAMMING));
            best = std::min(best, std::make_pair(d, o));
        }
        return best;
    });
    const double hashSeconds = timer.elapsed() / 1000.0;
    int threshold = 64;
    for (int i = 0; i < set.size(); ++i) {
        if (!set[i].copy)
            threshold = std::min(threshold, nearest[i].first - 1);
    }
    auto hashFound = [&](int i) { return nearest[i].first <= threshold && (!set[i].copy || nearest[i].second == set[i].original); };
    const std::string title = "64-bit perceptual hash (pHash), threshold " + std::to_string(threshold) + " bits";
    PrintTable(title.c_str(), set, hashFound, [](int) { return false; }, set.size() / hashSeconds);
    return 0;
}

// The sweep's files: originals/NNNNN.jpg (the copied ones first) and candidates/*.jpg,
// listed in originals.txt and candidates.txt (kind, copy or not, original, path).
struct SweepFiles {
    QStringList originals;
    QString candidateList;
};

// Tiles of `side` pixels on a grid over the picture, none overlapping another.
QList<QRect> Grid(QSize size, int side)
{
    QList<QRect> tiles;
    for (int y = 0; y + side <= size.height(); y += side) {
        for (int x = 0; x + side <= size.width(); x += side)
            tiles << QRect(x, y, side, side);
    }
    return tiles;
}

// The wallpapers' folders: the pictures directly in each, and of a KDE-style wallpaper
// (name/contents/images/) only its largest picture.
QStringList WallpaperPaths(const QString& where)
{
    QStringList paths;
    for (const QString& place : where.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        paths << PhotoPaths(place);
        const QDir folder(place);
        for (const QString& sub : folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
            const QDir images(folder.filePath(sub + QStringLiteral("/contents/images")));
            if (!images.exists())
                continue;
            const QStringList sizes = images.entryList({QStringLiteral("*.jpg"), QStringLiteral("*.png")}, QDir::Files, QDir::Size);
            if (!sizes.isEmpty())
                paths << images.filePath(sizes.first());
        }
    }
    return paths;
}

std::optional<SweepFiles> MakeSweepFiles(const QString& folder, int largest)
{
    const QDir dir(folder);
    SweepFiles files;
    files.candidateList = dir.filePath(QStringLiteral("candidates.txt"));
    const QString originalList = dir.filePath(QStringLiteral("originals.txt"));
    auto readList = [&] {
        QFile list(originalList);
        if (!list.open(QIODevice::ReadOnly))
            return false;
        files.originals = QString::fromUtf8(list.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        return files.originals.size() >= largest && QFileInfo::exists(files.candidateList);
    };
    if (readList()) {
        std::printf("sweep: the files in %s (%lld originals)\n", folder.toUtf8().constData(),
                    static_cast<long long>(files.originals.size()));
        return files;
    }
    QElapsedTimer made;
    made.start();
    dir.mkpath(QStringLiteral("originals"));
    dir.mkpath(QStringLiteral("candidates"));
    // The copied originals and the unrelated candidates: alternate photographs of one set.
    const QStringList copySource = PhotoPaths(qEnvironmentVariable("MATCH_BENCH_PHOTOS", QStringLiteral("/usr/share/backgrounds/mate/nature")));
    struct Tile {
        int detail;
        QImage picture;
    };
    std::vector<Tile> copiedTiles;
    QList<QImage> unrelated;
    for (int p = 0; p < copySource.size(); ++p) {
        const QImage photo = ReadPhoto(copySource[p]);
        if (photo.isNull())
            continue;
        if (p % 2 == 0) {
            for (const QRect& r : Grid(photo.size(), CopiedTile))
                copiedTiles.push_back({Detail(photo.copy(r)), photo.copy(r)});
        } else {
            for (const QRect& r : Grid(photo.size(), UnrelatedTile))
                unrelated << photo.copy(r);
        }
    }
    std::stable_sort(copiedTiles.begin(), copiedTiles.end(), [](const Tile& a, const Tile& b) { return a.detail > b.detail; });
    if (copiedTiles.size() < OriginalCount || unrelated.size() < 20) {
        std::printf("sweep: too few photographs in MATCH_BENCH_PHOTOS (Debian: apt-get install mate-backgrounds); skipped\n");
        return std::nullopt;
    }
    QList<QImage> copied;
    for (int o = 0; o < OriginalCount; ++o)
        copied << planted::Marked(copiedTiles[static_cast<std::size_t>(o)].picture, Seller);
    copiedTiles.clear();

    // The rest of the catalogue: tiles of every wallpaper with some detail, the wallpapers
    // taken in turn so a small catalogue already draws on many of them.
    const QStringList wallpapers = WallpaperPaths(qEnvironmentVariable(
        "MATCH_BENCH_SWEEP_PHOTOS", QStringLiteral("/usr/share/backgrounds:/usr/share/wallpapers")));
    const QList<QList<QImage>> perPhoto = QtConcurrent::blockingMapped(wallpapers, [](const QString& path) {
        QList<QImage> tiles;
        const QImage photo = ReadPhoto(path);
        if (photo.isNull())
            return tiles;
        for (const QRect& r : Grid(photo.size(), CatalogueTile)) {
            const QImage tile = photo.copy(r);
            // Not an empty area (a clear sky, a plain colour).
            cv::Scalar mean, spread;
            const QImage grey = tile.convertToFormat(QImage::Format_Grayscale8);
            cv::meanStdDev(cv::Mat(grey.height(), grey.width(), CV_8UC1, const_cast<uchar*>(grey.constBits()),
                                   static_cast<size_t>(grey.bytesPerLine())),
                           mean, spread);
            if (spread[0] >= 5)
                tiles << planted::Marked(tile, Seller);
        }
        return tiles;
    });
    QList<QImage> catalogue = copied;
    for (int k = 0; catalogue.size() < largest; ++k) {
        bool any = false;
        for (const QList<QImage>& tiles : perPhoto) {
            if (k < tiles.size() && catalogue.size() < largest) {
                catalogue << tiles[k];
                any = true;
            }
        }
        if (!any)
            break;
    }
    QList<int> numbers(catalogue.size());
    std::iota(numbers.begin(), numbers.end(), 0);
    files.originals = QtConcurrent::blockingMapped(numbers, [&](int k) {
        const QString path = dir.filePath(QStringLiteral("originals/%1.jpg").arg(k, 5, 10, QLatin1Char('0')));
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(planted::Encoded(catalogue[k], "JPEG", 90));
        return path;
    });

    // The candidates: every kind of copy of each copied original, and unrelated tiles.
    std::mt19937 random(20240612);
    const std::vector<std::pair<QString, Change>> kinds = CopyKinds(random, unrelated);
    QString list;
    int n = 0;
    auto add = [&](const QString& kind, bool copy, int original, const QImage& picture) {
        const QString path = dir.filePath(QStringLiteral("candidates/%1.jpg").arg(n++, 4, 10, QLatin1Char('0')));
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(Jpeg(picture));
        list += QStringLiteral("%1\t%2\t%3\t%4\n").arg(kind).arg(copy ? 1 : 0).arg(original).arg(path);
    };
    for (int o = 0; o < OriginalCount; ++o) {
        for (const auto& [kind, change] : kinds)
            add(kind, true, o, change(copied[o]));
    }
    for (int k = 0; k < SweepUnrelated; ++k)
        add(QStringLiteral("无关图片"), false, -1, unrelated[k * unrelated.size() / SweepUnrelated]);
    QFile candidates(files.candidateList);
    QFile originals(originalList);
    if (!candidates.open(QIODevice::WriteOnly) || !originals.open(QIODevice::WriteOnly))
        return std::nullopt;
    candidates.write(list.toUtf8());
    originals.write(files.originals.join(QLatin1Char('\n')).toUtf8());
    std::printf("sweep: %lld originals (%d of %d pixels, the rest of %d) from %lld wallpapers, %d candidates, made in %.0f s\n",
                static_cast<long long>(files.originals.size()), OriginalCount, CopiedTile, CatalogueTile,
                static_cast<long long>(wallpapers.size()), n, made.elapsed() / 1000.0);
    return files;
}

struct SweepCandidate {
    QString kind;
    bool copy = false;
    int original = -1;
    QString path;
};

QList<SweepCandidate> ReadCandidates(const QString& listPath)
{
    QList<SweepCandidate> candidates;
    QFile list(listPath);
    if (!list.open(QIODevice::ReadOnly))
        return candidates;
    for (const QString& line : QString::fromUtf8(list.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList f = line.split(QLatin1Char('\t'));
        if (f.size() == 4)
            candidates.append({f[0], f[1] == QLatin1String("1"), f[2].toInt(), f[3]});
    }
    return candidates;
}

// One catalogue size, in a process of its own so its peak memory is its own. Prints
// one line of figures and one per kind for the parent to read.
int SweepChild(const QString& originalList, int count, const QString& candidateList)
{
    QFile list(originalList);
    if (!list.open(QIODevice::ReadOnly))
        return 1;
    const QStringList paths = QString::fromUtf8(list.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts).mid(0, count);
    QList<PictureInput> originals;
    for (const QString& path : paths)
        originals.append({path, std::nullopt});
    const QList<SweepCandidate> set = ReadCandidates(candidateList);
    QList<PictureInput> candidates;
    for (const SweepCandidate& c : set)
        candidates.append({c.path, std::nullopt});

    QTemporaryDir cache;
    QElapsedTimer timer;
    timer.start();
    std::unique_ptr<MatchEngine> engine = NewEngine(cache.path());
    engine->SetOriginals(originals).waitForFinished();
    const double cold = timer.elapsed() / 1000.0;
    double warm = -1;
#ifdef BENCH_HAS_CACHE
    engine.reset();
    timer.start();
    engine = NewEngine(cache.path());
    engine->SetOriginals(originals).waitForFinished();
    warm = timer.elapsed() / 1000.0;
    const PreparationReport report = engine->Report();
    std::fprintf(stderr, "  %d originals warm: read %.2f s, marks %.2f s, index %.2f s (%.0f MB), %d from the cache of %d entries, %.0f MB\n",
                 count, report.readSeconds, report.marksSeconds, report.indexSeconds, report.indexBytes / 1e6,
                 report.fromCache, report.cacheEntries, report.cacheBytes / 1e6);
#endif
    const double cpuBefore = ProcessCpuSeconds();
    const double loadBefore = LoadAverage();
    timer.start();
    QFuture<MatchResult> future = engine->Match(candidates);
    future.waitForFinished();
    const double seconds = timer.elapsed() / 1000.0;
    const double cpu = ProcessCpuSeconds() - cpuBefore;
    std::map<QString, Tally> byKind;
    for (int i = 0; i < set.size(); ++i) {
        const MatchResult r = future.resultAt(i);
        Tally& t = byKind[set[i].kind];
        ++t.total;
        t.copies += r.verdict == Verdict::Copy && (!set[i].copy || r.original == set[i].original);
        t.suspects += r.verdict == Verdict::Suspect;
    }
    std::printf("FIGURES %d %.3f %.3f %.3f %.3f %.1f %.1f\n", count, cold, warm, set.size() / seconds,
                1000 * cpu / set.size(), PeakMegabytes(), (loadBefore + LoadAverage()) / 2);
    for (const auto& [kind, t] : byKind)
        std::printf("KIND %s %d %d %d\n", kind.toUtf8().constData(), t.total, t.copies, t.suspects);
    return 0;
}

int RunSweep(const char* program)
{
    QList<int> sizes;
    for (const QString& size : qEnvironmentVariable("MATCH_BENCH_SWEEP", QStringLiteral("20,200,1000,5000")).split(QLatin1Char(',')))
        sizes << size.toInt();
    // MATCH_BENCH_SWEEP_TILES: how many originals to make (for later runs with MATCH_BENCH_DATA).
    const int largest = std::max(*std::max_element(sizes.begin(), sizes.end()), qEnvironmentVariableIntValue("MATCH_BENCH_SWEEP_TILES"));
    QTemporaryDir scratch;
    const QString folder = qEnvironmentVariable("MATCH_BENCH_DATA", scratch.path());
    const std::optional<SweepFiles> files = MakeSweepFiles(folder, largest);
    if (!files)
        return 0;
    const QString originalList = QDir(folder).filePath(QStringLiteral("originals.txt"));
    const QList<SweepCandidate> set = ReadCandidates(files->candidateList);
    std::printf("\nsweep: %lld candidates; per size: pictures/s, CPU ms per picture, peak MB, preparation cold and warm\n",
                static_cast<long long>(set.size()));
    std::map<QString, std::map<int, Tally>> kinds;
    QStringList order;
    for (const SweepCandidate& c : set) {
        if (!order.contains(c.kind))
            order << c.kind;
    }
    for (const int size : sizes) {
        if (size > files->originals.size()) {
            std::printf("  %5d originals: only %lld tiles, skipped\n", size, static_cast<long long>(files->originals.size()));
            continue;
        }
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QString::fromLocal8Bit(program), {QStringLiteral("--sweep-child"), originalList, QString::number(size), files->candidateList});
        child.waitForFinished(-1);
        bool printed = false;
        for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
            const QList<QByteArray> f = line.split(' ');
            if (f.value(0) == "FIGURES" && f.size() == 8) {
                std::printf("  %5d originals: %6.1f pictures/s, %6.1f ms CPU per picture, peak %5.0f MB, prepared in %.1f s "
                            "cold, %s warm (load %.1f)\n",
                            size, f[4].toDouble(), f[5].toDouble(), f[6].toDouble(), f[2].toDouble(),
                            f[3].toDouble() < 0 ? "no cache," : qPrintable(QString::asprintf("%.1f s", f[3].toDouble())),
                            f[7].toDouble());
                printed = true;
            } else if (f.value(0) == "KIND" && f.size() == 5) {
                kinds[QString::fromUtf8(f[1])][size] = {f[2].toInt(), f[3].toInt(), f[4].toInt()};
            }
        }
        if (!printed)
            std::printf("  %5d originals: the run failed (exit %d)\n", size, child.exitCode());
        std::fflush(stdout);
    }
    std::printf("  %-10s", "盗图 by kind");
    for (const int size : sizes)
        std::printf(" %7d", size);
    std::printf("\n");
    for (const QString& kind : order) {
        std::printf("  %-10s", kind.toUtf8().constData());
        for (const int size : sizes) {
            const Tally t = kinds[kind][size];
            std::printf(" %6.0f%%", t.total ? 100.0 * t.copies / t.total : 0.0);
        }
        std::printf("\n");
    }
    std::printf("  %-10s", "疑似 无关");
    for (const int size : sizes) {
        const Tally t = kinds[QStringLiteral("无关图片")][size];
        std::printf(" %6.0f%%", t.total ? 100.0 * t.suspects / t.total : 0.0);
    }
    std::printf("\n");
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    UseUtf8CharacterType();
    if (argc == 5 && qstrcmp(argv[1], "--sweep-child") == 0) {
        QCoreApplication app(argc, argv);
        return SweepChild(QString::fromLocal8Bit(argv[2]), std::atoi(argv[3]), QString::fromLocal8Bit(argv[4]));
    }
    UseScratchUserDirectories();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv); // fonts, for the captions and marks drawn on copies
    const QStringList parts = qEnvironmentVariable("MATCH_BENCH_PARTS", QStringLiteral("corpus,sweep")).split(QLatin1Char(','));
    std::printf("match_bench on %d threads, load average %.1f\n", QThread::idealThreadCount(), LoadAverage());
    if (parts.contains(QStringLiteral("corpus")))
        RunCorpus();
    if (parts.contains(QStringLiteral("sweep")))
        RunSweep(argv[0]);
    return 0;
}
