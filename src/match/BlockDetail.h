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

// Which blocks of `blockPixels` of a reduced picture show detail that is more than one
// edge or line (255): where edges cross or turn (a corner, a junction, a texture, text;
// the weaker principal strength of the block's gradients at least `crossing` of the
// stronger), or where detail lies all around (the block and its eight neighbours show
// detail: a band of close edges, a photograph's grain of content). One edge, one thin
// line or a flat shape's smooth outline leaves none. A grid of one byte per block, the
// picture's last partial row and column left out.
cv::Mat SpreadDetail(const cv::Mat& small, int blockPixels, double flatBlock, double crossing);
