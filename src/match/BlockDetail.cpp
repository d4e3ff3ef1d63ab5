/*
 * Fits the best plane to a square grey block and keeps what is left, compares two such residuals
 * by correlation, and marks the blocks of a reduced picture whose detail is more than one edge.
 * SpreadDetail builds a BlockDetail per block to skip flat ones, then reads the block's Sobel
 * gradients for crossing structure, and erodes the detail grid (3 x 3, zero border) so only
 * surrounded blocks stay; the two marks are joined.
 */
#include "match/BlockDetail.h"

#include <cmath>
#include <opencv2/imgproc.hpp>

BlockDetail::BlockDetail(const cv::Mat& block)
{
    CV_Assert(block.type() == CV_8UC1 && block.rows == block.cols);
    const int b = block.rows;
    // Offsets from the centre sum to zero each way, so the mean and both slopes separate: each
    // slope is its weighted offset sum over the summed squared offsets, and on a square block xx
    // serves both ways. For example, b = 4 gives offsets ±0.5 and ±1.5, squares 5 per row, xx =
    // 20.
    const double centre = (b - 1) / 2.0;
    double sum = 0, sx = 0, sy = 0, xx = 0;
    for (int y = 0; y < b; ++y) {
        const uchar* row = block.ptr(y);
        for (int x = 0; x < b; ++x) {
            sum += row[x];
            sx += row[x] * (x - centre);
            sy += row[x] * (y - centre);
            xx += (x - centre) * (x - centre);
        }
    }
    const double n = static_cast<double>(b) * b;
    level = sum / n;
    const double slopeX = sx / xx, slopeY = sy / xx;
    double energy = 0;
    residual.resize(static_cast<std::size_t>(b * b));
    for (int y = 0; y < b; ++y) {
        const uchar* row = block.ptr(y);
        for (int x = 0; x < b; ++x) {
            const double r = row[x] - level - slopeX * (x - centre) - slopeY * (y - centre);
            residual[static_cast<std::size_t>(y * b + x)] = r;
            energy += r * r;
        }
    }
    rms = std::sqrt(energy / n);
}

double BlockDetail::Likeness(const BlockDetail& other) const
{
    if (rms <= 0 || other.rms <= 0 || residual.size() != other.residual.size())
        return 0;
    double dot = 0;
    for (std::size_t k = 0; k < residual.size(); ++k)
        dot += residual[k] * other.residual[k];
    // A least-squares plane leaves a residual of zero mean, so the dot product over n and both rms
    // values is Pearson correlation.
    return dot / (static_cast<double>(residual.size()) * rms * other.rms);
}

cv::Mat SpreadDetail(const cv::Mat& small, int blockPixels, double flatBlock, double crossing)
{
    const int b = blockPixels;
    cv::Mat detailed(small.rows / b, small.cols / b, CV_8UC1, cv::Scalar(0));
    cv::Mat crossed = detailed.clone();
    cv::Mat gx, gy;
    cv::Sobel(small, gx, CV_32F, 1, 0);
    cv::Sobel(small, gy, CV_32F, 0, 1);
    for (int r = 0; r < detailed.rows; ++r) {
        for (int c = 0; c < detailed.cols; ++c) {
            const cv::Rect block(c * b, r * b, b, b);
            if (BlockDetail(small(block)).rms < flatBlock)
                continue;
            detailed.at<uchar>(r, c) = 255;
            // The gradients' structure: along one edge or line they all point one way, and
            // the smaller of the two principal strengths is next to none.
            const double xx = gx(block).dot(gx(block)), yy = gy(block).dot(gy(block)), xy = gx(block).dot(gy(block));
            const double mean = (xx + yy) / 2, spread = std::sqrt((xx - yy) * (xx - yy) / 4 + xy * xy);
            // mean ± spread are the two principal strengths; e.g. crossing 0.2 with strengths 10
            // and 1 gives 1 < 2, one edge, so 0.
            crossed.at<uchar>(r, c) = mean - spread >= crossing * (mean + spread) ? 255 : 0;
        }
    }
    // Beyond the picture counts as flat: an edge along a border is still one edge.
    cv::Mat inner;
    cv::erode(detailed, inner, cv::Mat(), cv::Point(-1, -1), 1, cv::BORDER_CONSTANT, cv::Scalar(0));
    return inner | crossed;
}
