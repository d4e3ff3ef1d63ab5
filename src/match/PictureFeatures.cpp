#include "match/PictureFeatures.h"

#include <algorithm>
#include <opencv2/features2d.hpp>
#include <opencv2/imgproc.hpp>

namespace {

constexpr int GridCells = 8; // each way
constexpr int SmallestSide = 64;
// Detected before the spread is chosen from them.
constexpr int DetectedPerKept = 3;
// A low corner threshold: flat product shots have little contrast; a picture that still
// shows too few corners is looked at again with the lowest.
constexpr int CornerThreshold = 6;
constexpr int FaintCornerThreshold = 2;

std::vector<cv::KeyPoint> Spread(std::vector<cv::KeyPoint> found, cv::Size size, int count)
{
    if (static_cast<int>(found.size()) <= count)
        return found;
    std::sort(found.begin(), found.end(), [](const cv::KeyPoint& a, const cv::KeyPoint& b) { return a.response > b.response; });
    const int quota = std::max(1, count / (GridCells * GridCells));
    std::vector<int> inCell(GridCells * GridCells, 0);
    std::vector<cv::KeyPoint> kept;
    std::vector<cv::KeyPoint> rest;
    for (const cv::KeyPoint& k : found) {
        const int cx = std::clamp(static_cast<int>(k.pt.x * GridCells / size.width), 0, GridCells - 1);
        const int cy = std::clamp(static_cast<int>(k.pt.y * GridCells / size.height), 0, GridCells - 1);
        int& n = inCell[cy * GridCells + cx];
        if (n < quota) {
            ++n;
            kept.push_back(k);
        } else {
            rest.push_back(k);
        }
    }
    for (std::size_t i = 0; i < rest.size() && static_cast<int>(kept.size()) < count; ++i)
        kept.push_back(rest[i]);
    return kept;
}

} // namespace

PictureFeatures FindFeatures(const cv::Mat& grey, int count)
{
    PictureFeatures features;
    // ORB's pyramid and border need some room; a picture this small shows nothing to match.
    if (grey.cols < SmallestSide || grey.rows < SmallestSide)
        return features;
    // Corners ranked by their FAST score: on blurred and tinted copies it keeps more of
    // the corners their original keeps than the Harris measure does.
    cv::Ptr<cv::ORB> orb =
        cv::ORB::create(count * DetectedPerKept, 1.2f, 8, 31, 0, 2, cv::ORB::FAST_SCORE, 31, CornerThreshold);
    // Contrast evened out part by part, so a tinted or faded copy, or one faded part of a
    // collage, shows the corners its original shows.
    cv::Mat even;
    cv::createCLAHE(2.0, cv::Size(8, 8))->apply(grey, even);
    std::vector<cv::KeyPoint> keypoints;
    orb->detect(even, keypoints);
    if (static_cast<int>(keypoints.size()) < count) {
        orb->setFastThreshold(FaintCornerThreshold);
        keypoints.clear();
        orb->detect(even, keypoints);
    }
    keypoints = Spread(std::move(keypoints), grey.size(), count);
    orb->compute(even, keypoints, features.descriptors);
    features.points.reserve(keypoints.size());
    for (const cv::KeyPoint& k : keypoints)
        features.points.push_back(k.pt);
    double hullArea = 0;
    if (features.points.size() >= 3) {
        std::vector<cv::Point2f> hull;
        cv::convexHull(features.points, hull);
        hullArea = cv::contourArea(hull);
    }
    features.contentArea = std::max(hullArea, 0.1 * grey.total());
    return features;
}
