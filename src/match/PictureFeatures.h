#pragma once

#include <opencv2/core.hpp>
#include <vector>

// Local features of one picture: where they are and what they look like (ORB: binary,
// rotation-invariant, found across a scale pyramid, so resized and slightly turned copies
// still show the same features).
struct PictureFeatures {
    std::vector<cv::Point2f> points;
    cv::Mat descriptors; // one CV_8U row of 32 bytes per point
    // The area of the features' hull: the part of the picture that shows anything to
    // match (a product on a white ground shows little else), at least a tenth of the whole.
    double contentArea = 0;
};

// About `count` features of a grey picture, spread over the whole picture rather than
// heaped on its busiest part, so a copy of any part of it is found and the common
// region's extent is judged fairly. The first ones are the strongest of each part of
// the picture, so a leading share of them is a fair sample of the whole. None for a
// picture under 64 pixels either way.
PictureFeatures FindFeatures(const cv::Mat& grey, int count);
