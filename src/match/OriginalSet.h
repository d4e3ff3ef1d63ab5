#pragma once

#include <QList>
#include <QSize>
#include <QString>
#include <functional>
#include <opencv2/core.hpp>
#include <vector>

#include "match/FeatureIndex.h"
#include "match/MatchCache.h"
#include "match/MatchSettings.h"
#include "match/PictureFeatures.h"
#include "match/PictureInput.h"

class QThreadPool;

// One of the seller's pictures, prepared: its features as it is and mirrored, without
// those that other originals show alike on the marks they share.
struct PreparedOriginal {
    QString name;
    QString problem; // why it could not be prepared; empty when it was
    bool fromCache = false;
    QSize size;       // own pixels
    double scale = 1; // working pixels per own pixel
    cv::Size working;
    // [0]: as it is; [1]: mirrored left to right, points in the mirrored picture.
    PictureFeatures views[2];
    // View 0's pixels at 1/checkReduction of the working size, softened a little.
    cv::Mat small;
    // The outlines of the marks it shares with other originals, their plain parts
    // included, in view 0's working pixels.
    std::vector<std::vector<cv::Point2f>> marks;
    // Each view's blocks that show more than one edge or line (SpreadDetail of its reduced
    // pixels), and how many of view 0's lie off the marks: with fewer than
    // fewestSpreadBlocks it is too plain to be matched, and no copy of it is 盗图.
    cv::Mat spread[2];
    int spreadBlocks = 0;
    bool plain = false;

    // The reduced pixels of a view: what a candidate laid over it is compared with.
    cv::Mat Small(int view) const;
    // Where a view shows a mark (255), at the reduced size, a block beyond its outline.
    cv::Mat MarkMask(int view, const MatchSettings& settings) const;
};

// An original with almost no detail: a plain sky, flat shapes, one edge. It is matched
// like any other, but no copy of it can be 盗图, so the seller is told it cannot be
// protected.
struct PlainOriginal {
    int original = -1; // index into the originals given
    QString name;
};

// What the seller is told about such an original, named as the caller names it.
QString PlainOriginalNotice(const QString& name);

// What preparing the originals took.
struct PreparationReport {
    int originals = 0;
    int readable = 0;
    int fromCache = 0;   // taken from the cache instead of prepared
    int cacheEntries = 0; // in the cache afterwards
    qint64 cacheBytes = 0;
    int cacheRemoved = 0; // entries removed to keep the cache within its limit
    std::size_t indexBytes = 0;
    // Seconds spent reading (and preparing what the cache did not hold), finding the
    // marks, and building the index.
    double readSeconds = 0, marksSeconds = 0, indexSeconds = 0;
    // The prepared originals too plain to be matched, in their order.
    QList<PlainOriginal> plain;
};

// The originals, prepared once; read-only afterwards, so any number of threads may match
// candidates against them at once.
class OriginalSet {
public:
    OriginalSet() = default;
    // Reads and prepares the originals, the work spread over `pool` (the calling thread
    // takes part); each original's own preparation is taken from `cache` when it holds
    // one for the same bytes, and put there when not. `progress(done)` is told, from any
    // thread, as each original is read, and again before each later step; it may throw
    // to end the preparation, and the exception comes out of here.
    OriginalSet(const QList<PictureInput>& originals, const MatchSettings& settings, QThreadPool* pool,
                const MatchCache& cache = {}, const std::function<void(int)>& progress = {});

    // None of the originals, each with `problem`: what a preparation that failed as a
    // whole (no memory for the index) leaves.
    static OriginalSet Unprepared(const QList<PictureInput>& originals, const QString& problem);

    const std::vector<PreparedOriginal>& Originals() const { return originals_; }
    int ReadableCount() const;
    // Every view's features: original i's view v is view 2 * i + v.
    const FeatureIndex& Index() const { return index_; }
    const PreparationReport& Report() const { return report_; }

private:
    std::vector<PreparedOriginal> originals_;
    FeatureIndex index_;
    PreparationReport report_;
};
