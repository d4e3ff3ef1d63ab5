#include "match/BlockDetail.h"

#include <cmath>

BlockDetail::BlockDetail(const cv::Mat& block)
{
    CV_Assert(block.type() == CV_8UC1 && block.rows == block.cols);
    const int b = block.rows;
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
    return dot / (static_cast<double>(residual.size()) * rms * other.rms);
}
