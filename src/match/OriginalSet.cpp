/*
 * Prepares all originals in stages on the pool. Each is read and either taken from the cache or
 * decoded, prepared and stored. Marks shared across the readable ones are then found. Next, each
 * original drops its features on those marks, counts its spread detail off marks and is flagged
 * plain when that count is low. Last, one feature index is built over every original's views in
 * order. Progress counts originals read and repeats that count after each later stage; the report
 * keeps stage times, cache usage and plain originals.
 */
#include "match/OriginalSet.h"

#include <QAtomicInt>
#include <QElapsedTimer>
#include <opencv2/imgproc.hpp>

#include "match/BlockDetail.h"
#include "match/CacheEntry.h"
#include "match/MatchPicture.h"
#include "match/ParallelLoop.h"
#include "match/PreparedPicture.h"
#include "match/SharedMarks.h"

namespace {

struct Read {
    PreparedOriginal original;
    PreparedPicture picture;
};

// Given bytes are used as they stand; only without them is the file read. Any exception leaves
// just this original with a problem.
Read Prepare(const PictureInput& input, const MatchSettings& settings, const MatchCache& cache)
{
    Read read;
    read.original.name = input.name;
    try {
        QByteArray fileBytes;
        if (!input.bytes)
            fileBytes = ReadPictureBytes(input.name, settings, &read.original.problem);
        if (!read.original.problem.isEmpty())
            return read;
        const QByteArray& bytes = input.bytes ? *input.bytes : fileBytes;
        const QByteArray key = CacheKey(bytes, settings);
        // A cache hit skips decoding and preparing entirely and marks the original as taken from
        // the cache.
        if (std::optional<PreparedPicture> kept = cache.Load(key, settings)) {
            read.picture = std::move(*kept);
            read.original.fromCache = true;
            return read;
        }
        const MatchPicture picture = DecodeMatchPicture(bytes, settings.originalSide, settings);
        if (!picture.Readable()) {
            read.original.problem = picture.problem;
            return read;
        }
        read.picture = PreparePicture(picture, settings);
        cache.Store(key, read.picture);
    } catch (const std::exception& e) {
        // A picture OpenCV cannot take, or no memory for it: this original is left out,
        // never the others.
        read.original.problem = QStringLiteral("无法分析：%1").arg(QString::fromUtf8(e.what()).left(120));
    }
    return read;
}

bool OnMark(const cv::Point2f& at, const std::vector<std::vector<cv::Point2f>>& marks, double margin)
{
    // With the signed distance pointPolygonTest returns, a point inside a mark or within margin
    // outside it counts as on it.
    return std::any_of(marks.begin(), marks.end(),
                       [&](const std::vector<cv::Point2f>& mark) { return cv::pointPolygonTest(mark, at, true) >= -margin; });
}

std::vector<std::vector<cv::Point2f>> Mirrored(const std::vector<std::vector<cv::Point2f>>& marks, int width)
{
    std::vector<std::vector<cv::Point2f>> mirrored = marks;
    for (std::vector<cv::Point2f>& mark : mirrored) {
        for (cv::Point2f& p : mark)
            p.x = static_cast<float>(width) - p.x;
    }
    return mirrored;
}

} // namespace

cv::Mat PreparedOriginal::Small(int view) const
{
    // View 0 is the stored image itself; any other view gets a horizontally flipped copy.
    if (view == 0 || small.empty())
        return small;
    cv::Mat mirrored;
    cv::flip(small, mirrored, 1);
    return mirrored;
}

cv::Mat PreparedOriginal::MarkMask(int view, const MatchSettings& settings) const
{
    if (marks.empty() || small.empty())
        return {};
    cv::Mat mask = cv::Mat::zeros(small.size(), CV_8UC1);
    for (const std::vector<cv::Point2f>& place : view == 0 ? marks : Mirrored(marks, working.width)) {
        std::vector<cv::Point> outline;
        for (const cv::Point2f& p : place)
            outline.emplace_back(cvRound(p.x / settings.checkReduction), cvRound(p.y / settings.checkReduction));
        cv::fillConvexPoly(mask, outline, cv::Scalar(255));
    }
    const int reach = 2 * settings.blockPixels;
    cv::dilate(mask, mask, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(reach, reach)));
    return mask;
}

OriginalSet::OriginalSet(const QList<PictureInput>& originals, const MatchSettings& settings, QThreadPool* pool,
                         const MatchCache& cache, const std::function<void(int)>& progress)
{
    QElapsedTimer timer;
    timer.start();
    std::vector<Read> read(static_cast<std::size_t>(originals.size()));
    QAtomicInt done = 0;
    // Each task writes only its own slot. progress may run on several pool threads at once, and
    // the counts can arrive out of order.
    ParallelLoop(pool, static_cast<int>(originals.size()), [&](int k) {
        read[static_cast<std::size_t>(k)] = Prepare(originals[k], settings, cache);
        const int now = ++done;
        if (progress)
            progress(now);
    });

    if (progress)
        progress(done.loadRelaxed());
    report_.readSeconds = timer.restart() / 1000.0;
    std::vector<const PreparedPicture*> pictures;
    // Unreadable originals are passed as null, so marks stays aligned with originals by index.
    for (const Read& r : read)
        pictures.push_back(r.original.problem.isEmpty() ? &r.picture : nullptr);
    const std::vector<std::vector<SharedMark>> marks = FindSharedMarks(pictures, settings, pool);

    if (progress)
        progress(done.loadRelaxed());
    report_.marksSeconds = timer.restart() / 1000.0;
    originals_.resize(read.size());
    ParallelLoop(pool, static_cast<int>(read.size()), [&](int k) {
        const auto i = static_cast<std::size_t>(k);
        Read& r = read[i];
        PreparedOriginal& original = originals_[i];
        original = std::move(r.original);
        // An original with a problem keeps only its name and problem; it has no features, so it
        // adds nothing to the index.
        if (!original.problem.isEmpty())
            return;
        original.size = r.picture.size;
        original.scale = r.picture.scale;
        original.working = r.picture.working;
        original.small = r.picture.small;
        std::vector<std::vector<cv::Point2f>> recurring;
        for (const SharedMark& mark : marks[i]) {
            original.marks.push_back(mark.outline);
            recurring.push_back(mark.features);
        }
        // The features the other originals show alike are none of this one's.
        const double margin = settings.blockPixels * settings.checkReduction / 2.0;
        // Mark places are mirrored for view 1 so they line up with the mirrored features.
        for (int v = 0; v < 2; ++v) {
            const std::vector<std::vector<cv::Point2f>> places = v == 0 ? recurring : Mirrored(recurring, original.working.width);
            const PictureFeatures& all = r.picture.views[v];
            // Without marks every feature is kept; otherwise only those farther than half a block
            // at working size (16 pixels by default) from every mark.
            original.views[v] = all.Kept([&](int f) {
                return places.empty() || !OnMark(all.points[static_cast<std::size_t>(f)], places, margin);
            });
            original.spread[v] = SpreadDetail(original.Small(v), settings.blockPixels, settings.flatBlock, settings.crossingDetail);
        }
        // Blocks on a mark are never compared (see CheckBlocks): they are none of its detail.
        const cv::Mat marked = original.MarkMask(0, settings);
        const int b = settings.blockPixels;
        // Spread blocks are counted on view 0 only, and only where the dilated mask has no pixel
        // in the block.
        for (int row = 0; row < original.spread[0].rows; ++row) {
            for (int column = 0; column < original.spread[0].cols; ++column) {
                original.spreadBlocks += original.spread[0].at<uchar>(row, column) != 0 &&
                                         (marked.empty() || cv::countNonZero(marked(cv::Rect(column * b, row * b, b, b))) == 0);
            }
        }
        // With the default fewestSpreadBlocks of 5, four spread blocks off marks make an original
        // plain.
        original.plain = original.spreadBlocks < settings.fewestSpreadBlocks;
        // Drops this read's hold on its prepared picture once the original has taken what it
        // needs.
        r.picture = {};
    });

    if (progress)
        progress(done.loadRelaxed());
    std::vector<cv::Mat> views;
    for (const PreparedOriginal& original : originals_) {
        for (const PictureFeatures& view : original.views)
            views.push_back(view.descriptors);
    }
    index_ = FeatureIndex(views, settings, pool);
    report_.indexSeconds = timer.elapsed() / 1000.0;

    report_.originals = static_cast<int>(originals_.size());
    report_.readable = ReadableCount();
    report_.fromCache = static_cast<int>(std::count_if(originals_.begin(), originals_.end(), [](const PreparedOriginal& o) { return o.fromCache; }));
    // Trimmed once after every load and store, so its usage reflects this whole preparation.
    const MatchCache::Usage usage = cache.Trim();
    report_.cacheEntries = usage.entries;
    report_.cacheBytes = usage.bytes;
    report_.cacheRemoved = usage.removed;
    report_.indexBytes = index_.Bytes();
    for (std::size_t i = 0; i < originals_.size(); ++i) {
        if (originals_[i].problem.isEmpty() && originals_[i].plain)
            report_.plain.append({static_cast<int>(i), originals_[i].name});
    }
}

QString PlainOriginalNotice(const QString& name)
{
    return QStringLiteral("这张原图几乎没有细节，找不到它的盗图：%1").arg(name);
}

OriginalSet OriginalSet::Unprepared(const QList<PictureInput>& originals, const QString& problem)
{
    // Each original gets the same problem and no features; only the count of originals is
    // reported.
    OriginalSet set;
    for (const PictureInput& input : originals) {
        PreparedOriginal original;
        original.name = input.name;
        original.problem = problem;
        set.originals_.push_back(std::move(original));
    }
    set.report_.originals = static_cast<int>(originals.size());
    return set;
}

int OriginalSet::ReadableCount() const
{
    return static_cast<int>(
        std::count_if(originals_.begin(), originals_.end(), [](const PreparedOriginal& o) { return o.problem.isEmpty(); }));
}
