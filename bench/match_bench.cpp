// The matching engine on a labelled set made from real photographs: 20 originals (crops
// of about 1000 pixels, each with the seller's mark), every kind of copy and pairs of
// them, and several hundred pictures that are no copies (other photographs, made-up
// scenes, pictures that share only the seller's mark or a small patch of an original).
// Prints recall of 盗图 per kind and overall, false 盗图 and the 疑似 share among the
// non-copies, and pictures per second; then the same for a plain 64-bit perceptual hash
// at its best threshold that makes no false copy.
//
// The photographs are Debian's mate-backgrounds (/usr/share/backgrounds/mate/nature);
// MATCH_BENCH_PHOTOS=<folder or JPEG photograph>:... takes others.
// Without them it says so and ends.

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QPainter>
#include <QThread>
#include <QtConcurrent/QtConcurrentMap>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <numeric>
#include <opencv2/img_hash.hpp>
#include <opencv2/features2d.hpp>
#include <opencv2/imgproc.hpp>
#include <random>
#include <time.h>

#include "PlantedCopies.h"
#include "ScratchUserDirs.h"
#include "match/MatchEngine.h"
#include "process/LocaleSetup.h"

namespace {

constexpr int OriginalCount = 20;
constexpr int OriginalSide = 1000;
const QString Seller = QStringLiteral("莫尔凡 旗舰店");

struct Sample {
    QString kind;
    bool copy = false;
    int original = -1; // for copies
    QByteArray bytes;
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
        std::printf("original %lld: %s, detail %d\n", static_cast<long long>(originals.size()),
                    photos[crops[k].photo].name.toUtf8().constData(), crops[k].detail);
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

QList<Sample> MakeSet(const QList<QImage>& originals, const QList<QImage>& unrelated, std::mt19937& random)
{
    QList<Sample> set;
    auto pick = [&random](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
    auto real = [&random](double low, double high) { return std::uniform_real_distribution<double>(low, high)(random); };
    auto others = [&] { return QList<QImage>{unrelated[pick(unrelated.size())], unrelated[pick(unrelated.size())],
                                             unrelated[pick(unrelated.size())]}; };
    auto sign = [&] { return pick(2) ? 1.0 : -1.0; };
    const char* formats[] = {"WEBP", "PNG", "BMP", "JPEG"};
    using Change = std::function<QImage(const QImage&)>;
    const std::vector<std::pair<QString, Change>> kinds{
        {QStringLiteral("缩放"), [&](const QImage& p) { return planted::Resized(p, pick(3) ? real(0.3, 0.6) : real(1.3, 1.6)); }},
        {QStringLiteral("裁剪"), [&](const QImage& p) { return planted::Cropped(p, Part(random, 0.55, 0.8)); }},
        {QStringLiteral("加框"), [&](const QImage& p) { return planted::Framed(p, real(0.06, 0.15), QColor::fromHsv(pick(360), 80, 230)); }},
        {QStringLiteral("镜像"), [&](const QImage& p) { return planted::Mirrored(p); }},
        {QStringLiteral("调色"), [&](const QImage& p) { return planted::Tinted(p, QColor::fromHsv(pick(360), 255, 255), real(0.2, 0.35), real(-0.15, 0.15)); }},
        {QStringLiteral("旋转"), [&](const QImage& p) { return planted::Rotated(p, sign() * real(3, 10)); }},
        {QStringLiteral("水印"), [&](const QImage& p) { return planted::Stamped(p, QStringLiteral("好物优选店")); }},
        {QStringLiteral("价格条"), [&](const QImage& p) { return planted::PriceBanner(p, QStringLiteral("¥ 99 包邮"), real(0.12, 0.2)); }},
        {QStringLiteral("拼图"), [&](const QImage& p) { return planted::Collage(p, others(), pick(4)); }},
        {QStringLiteral("截图"), [&](const QImage& p) { return planted::Screenshot(p, real(0.7, 0.95)); }},
    };
    std::map<QString, Change> byName(kinds.begin(), kinds.end());
    for (int o = 0; o < originals.size(); ++o) {
        const QImage& original = originals[o];
        set.append({QStringLiteral("换格式"), true, o, planted::Encoded(original, formats[o % 4], o % 4 == 3 ? 35 : 70)});
        for (const auto& [name, change] : kinds)
            set.append({name, true, o, Jpeg(change(original))});
        const QList<std::pair<QString, QString>> pairs{{QStringLiteral("裁剪"), QStringLiteral("镜像")},
                                                      {QStringLiteral("缩放"), QStringLiteral("水印")},
                                                      {QStringLiteral("调色"), QStringLiteral("拼图")},
                                                      {QStringLiteral("旋转"), QStringLiteral("价格条")},
                                                      {QStringLiteral("裁剪"), QStringLiteral("截图")},
                                                      {QStringLiteral("加框"), QStringLiteral("镜像")}};
        for (const auto& [first, second] : pairs)
            set.append({first + "+" + second, true, o, Jpeg(byName[second](byName[first](original)))});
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
    std::printf("  recall of 盗图: %.1f%% overall (target >= 95%%: %s), lowest kind %.1f%% (target >= 85%%: %s)\n",
                100 * recall, recall >= 0.95 ? "met" : "NOT met", 100 * worst, worst >= 0.85 ? "met" : "NOT met");
    std::printf("  non-copies: %d, false 盗图 %d (target 0: %s), 疑似 %.1f%% (target <= 2%%: %s)\n", others.total,
                others.copies, others.copies == 0 ? "met" : "NOT met", 100 * suspectShare,
                suspectShare <= 0.02 ? "met" : "NOT met");
    std::printf("  %.1f pictures per second on %d threads (target >= 50: %s)\n", perSecond, QThread::idealThreadCount(),
                perSecond >= 50 ? "met" : "NOT met");
}

double ProcessCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + t.tv_nsec / 1e9;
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

} // namespace

int main(int argc, char* argv[])
{
    UseUtf8CharacterType();
    UseScratchUserDirectories();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv); // fonts, for the captions and marks drawn on copies

    // Folders of photographs or single ones, separated by colons.
    const QString where = qEnvironmentVariable("MATCH_BENCH_PHOTOS", QStringLiteral("/usr/share/backgrounds/mate/nature"));
    QStringList paths;
    for (const QString& place : where.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        const QDir folder(place);
        if (QFileInfo(place).isDir()) {
            for (const QString& name : folder.entryList({QStringLiteral("*.jpg"), QStringLiteral("*.jpeg")}, QDir::Files, QDir::Name))
                paths << folder.filePath(name);
        } else {
            paths << place;
        }
    }
    QList<Photo> photos;
    for (const QString& path : paths) {
        QImageReader reader(path);
        reader.setAllocationLimit(0);
        const QImage picture = reader.read();
        if (!picture.isNull() && std::min(picture.width(), picture.height()) >= 700)
            photos.append({QFileInfo(path).fileName(), picture.convertToFormat(QImage::Format_RGB32), {}});
    }
    const QString folder = where;
    if (photos.size() < 8) {
        std::printf("match_bench needs at least 8 photographs of 700 pixels or more in %s (Debian: apt-get install "
                    "mate-backgrounds; or MATCH_BENCH_PHOTOS=<folder or photo>:...); skipped\n",
                    folder.toUtf8().constData());
        return 0;
    }
    std::mt19937 random(20240611);
    const QList<QImage> originals = CutOriginals(photos);
    QList<QImage> unrelated = OtherPhotoPieces(photos, random, 16);
    for (quint32 seed = 1; seed <= 100; ++seed)
        unrelated << planted::Scene(seed * 7919, QSize(600 + static_cast<int>(seed % 5) * 100, 800));
    QElapsedTimer made;
    made.start();
    const QList<Sample> set = MakeSet(originals, unrelated, random);
    std::printf("match_bench: %lld originals from %lld photographs in %s, %lld candidates (made in %.1f s)\n",
                static_cast<long long>(originals.size()), static_cast<long long>(photos.size()),
                folder.toUtf8().constData(), static_cast<long long>(set.size()), made.elapsed() / 1000.0);

    // MATCH_BENCH_SAVE=<folder>: the set as files, to look at.
    if (const QString save = qEnvironmentVariable("MATCH_BENCH_SAVE"); !save.isEmpty()) {
        QDir().mkpath(save);
        QImage sheet(5 * 240, 4 * 240, QImage::Format_RGB32);
        sheet.fill(Qt::white);
        QPainter painter(&sheet);
        for (int o = 0; o < originals.size(); ++o) {
            originals[o].save(QDir(save).filePath(QStringLiteral("original-%1.png").arg(o)));
            painter.drawImage(QRect((o % 5) * 240, (o / 5) * 240, 230, 230), originals[o]);
        }
        painter.end();
        sheet.save(QDir(save).filePath(QStringLiteral("originals.png")));
        for (int i = 0; i < set.size(); ++i) {
            QFile file(QDir(save).filePath(QStringLiteral("%1-%2").arg(set[i].kind).arg(i)));
            if (file.open(QIODevice::WriteOnly))
                file.write(set[i].bytes);
        }
    }

    // The engine.
    MatchEngine engine;
    QList<PictureInput> originalInputs;
    for (int o = 0; o < originals.size(); ++o)
        originalInputs.append({QStringLiteral("original-%1.jpg").arg(o), Jpeg(originals[o])});
    QElapsedTimer timer;
    timer.start();
    engine.SetOriginals(originalInputs).waitForFinished();
    const double prepareSeconds = timer.elapsed() / 1000.0;
    QList<PictureInput> candidates;
    for (int i = 0; i < set.size(); ++i)
        candidates.append({QStringLiteral("%1-%2").arg(set[i].kind).arg(i), set[i].bytes});
    timer.start();
    const double cpuBefore = ProcessCpuSeconds();
    QFuture<MatchResult> future = engine.Match(candidates);
    future.waitForFinished();
    const double seconds = timer.elapsed() / 1000.0;
    const double cpuSeconds = ProcessCpuSeconds() - cpuBefore;
    const QList<MatchResult> results = future.results();
    std::printf("originals prepared in %.2f s\n", prepareSeconds);
    auto copyFound = [&](int i) { return results[i].verdict == Verdict::Copy && (!set[i].copy || results[i].original == set[i].original); };
    PrintTable("matching engine", set, copyFound, [&](int i) { return results[i].verdict == Verdict::Suspect; },
               set.size() / seconds);
    // The machine is shared: the CPU time tells what the cores would do if they were free.
    std::printf("  CPU time %.1f ms per picture: %.1f pictures per second on %d free cores\n",
                1000 * cpuSeconds / set.size(), set.size() * QThread::idealThreadCount() / cpuSeconds,
                QThread::idealThreadCount());
    // A few of the wrong verdicts of each kind, to see what went wrong.
    std::map<QString, int> shown;
    for (int i = 0; i < set.size(); ++i) {
        const bool wrong = set[i].copy ? !copyFound(i) : results[i].verdict != Verdict::Unrelated;
        if (wrong && shown[set[i].kind]++ < 4) {
            std::printf("    %s: %s %d (original %d, expected %d) %s\n", candidates[i].name.toUtf8().constData(),
                        VerdictText(results[i].verdict), results[i].similarity, results[i].original, set[i].original,
                        results[i].note.toUtf8().constData());
        }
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
