#pragma once

#include <QSize>
#include <opencv2/core.hpp>

#include "match/PictureFeatures.h"

struct MatchPicture;
struct MatchSettings;

// What preparing one original gives that depends on nothing but its pixels and the
// settings: what the cache keeps. What depends on the other originals (their shared
// marks) is worked out afresh for every set of originals.
struct PreparedPicture {
    QSize size;       // own pixels
    double scale = 1; // working pixels per own pixel
    cv::Size working;
    // [0]: as it is; [1]: mirrored left to right, points in the mirrored picture.
    PictureFeatures views[2];
    // View 0's pixels at 1/checkReduction of the working size, softened a little: what a
    // candidate laid over it is compared with (view 1's are these mirrored).
    cv::Mat small;
};

// Features of both views, as they are and at half size, and the reduced pixels.
PreparedPicture PreparePicture(const MatchPicture& picture, const MatchSettings& settings);

// The size of the reduced pixels for a working size.
cv::Size SmallSize(cv::Size working, const MatchSettings& settings);
