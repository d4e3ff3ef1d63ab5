#pragma once

#include <opencv2/core.hpp>
#include <vector>

// The detail of one square block of grey levels: what is left once the plane that fits
// them best (the block's mean and its even slope each way) is taken away. Nothing is left
// on a flat or smoothly graded area; the detail elsewhere.
struct BlockDetail {
    std::vector<double> residual; // row by row
    double level = 0;             // the block's mean
    double rms = 0;               // the residual's root mean square

    explicit BlockDetail(const cv::Mat& block);
    BlockDetail() = default;
    // How alike two blocks' detail is, -1 to 1 (normalised correlation); 0 when either
    // shows none.
    double Likeness(const BlockDetail& other) const;
};
