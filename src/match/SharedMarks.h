#pragma once

#include <opencv2/core.hpp>
#include <vector>

struct MatchSettings;
struct PreparedPicture;
class QThreadPool;

// One of the seller's marks on an original, in its view 0's working pixels.
struct SharedMark {
    // The hull of the features that many other originals show alike: these are no
    // feature of the original's own.
    std::vector<cv::Point2f> features;
    // The whole mark: those features and the plain parts around them (a logo's disc, a
    // frame) whose edges the other originals show alike too. None of it is evidence of a
    // copy; its plain parts' features are the original's own, its ground showing
    // through them, and still tell which original a candidate is most like.
    std::vector<cv::Point2f> outline;
};

// The seller's marks (a watermark, a logo, a shop's name) on each original: regions in
// which the original shows features that many other originals show alike, at the same
// place and the same size. Features that several originals of one shoot share (the same
// product, backdrop or texture) are not marks: they sit at other places, or at other
// sizes, or cover more of the picture than a mark does.
//
// Each original is compared with a fixed number of references spread over the catalogue,
// and only with their features near the same place, so the work grows with the number
// of originals, not with its square. pictures[i] is null for an unreadable original.
// Returns the marks of each original.
std::vector<std::vector<SharedMark>> FindSharedMarks(const std::vector<const PreparedPicture*>& pictures,
                                                     const MatchSettings& settings, QThreadPool* pool);
