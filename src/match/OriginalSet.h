#pragma once

#include <QList>
#include <QSize>
#include <QString>
#include <opencv2/core.hpp>
#include <vector>

#include "match/FeatureIndex.h"
#include "match/MatchSettings.h"
#include "match/PictureFeatures.h"
#include "match/PictureInput.h"

class QThreadPool;

// One of the seller's pictures, prepared: its features as it is and mirrored, without
// the marks it shares with other originals.
struct PreparedOriginal {
    QString name;
    QString problem; // why it could not be read; empty when it was
    QSize size;      // own pixels
    double scale = 1; // working pixels per own pixel
    cv::Size working;
    // [0]: as it is; [1]: mirrored left to right, points in the mirrored picture.
    PictureFeatures views[2];
    // The pixels of each view at 1/checkReduction of the working size, softened a little:
    // what a candidate laid over it is compared with.
    cv::Mat small[2];
    // Where each view shows a mark other originals show too (255), at the same size.
    cv::Mat marks[2];
};

// The originals, prepared once; read-only afterwards, so any number of threads may match
// candidates against them at once.
class OriginalSet {
public:
    OriginalSet() = default;
    // Reads and prepares the originals, the work spread over `pool` (the calling thread
    // takes part).
    OriginalSet(const QList<PictureInput>& originals, const MatchSettings& settings, QThreadPool* pool);

    const std::vector<PreparedOriginal>& Originals() const { return originals_; }
    int ReadableCount() const;
    // Every view's features: original i's view v is view 2 * i + v.
    const FeatureIndex& Index() const { return index_; }

private:
    std::vector<PreparedOriginal> originals_;
    FeatureIndex index_;
};
