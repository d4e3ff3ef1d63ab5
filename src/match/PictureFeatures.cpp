#include "match/PictureFeatures.h"

#include <algorithm>
#include <opencv2/features2d.hpp>
#include <opencv2/imgproc.hpp>

#include "match/MatchSettings.h"

namespace {

std::vector<cv::KeyPoint> Spread(std::vector<cv::KeyPoint> found, cv::Rect area, int count, int grid)
{
    if (static_cast<int>(found.size()) <= count)
        return found;
    std::sort(found.begin(), found.end(), [](const cv::KeyPoint& a, const cv::KeyPoint& b) { return a.response > b.response; });
    const int quota = std::max(1, count / (grid * grid));
    std::vector<int> inCell(static_cast<std::size_t>(grid * grid), 0);
    std::vector<cv::KeyPoint> kept;
    std::vector<cv::KeyPoint> rest;
    for (const cv::KeyPoint& k : found) {
        const int cx = std::clamp(static_cast<int>((k.pt.x - area.x) * grid / area.width), 0, grid - 1);
        const int cy = std::clamp(static_cast<int>((k.pt.y - area.y) * grid / area.height), 0, grid - 1);
        int& n = inCell[static_cast<std::size_t>(cy * grid + cx)];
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

void PictureFeatures::Append(const PictureFeatures& more, float factor)
{
    for (int k = 0; k < more.Count(); ++k) {
        points.push_back(more.points[static_cast<std::size_t>(k)] * factor);
        sizes.push_back(more.sizes[static_cast<std::size_t>(k)] * factor);
        descriptors.push_back(more.descriptors.row(k));
    }
}

PictureFeatures FindFeatures(const cv::Mat& grey, int count, const MatchSettings& settings)
{
    PictureFeatures features;
    if (grey.cols < settings.smallestFeatureSide || grey.rows < settings.smallestFeatureSide || count <= 0)
        return features;
    // Contrast evened out part by part, so a tinted or faded copy, or one faded part of a
    // collage, shows the corners its original shows.
    cv::Mat even;
    cv::createCLAHE(settings.contrastClip, cv::Size(settings.contrastTiles, settings.contrastTiles))->apply(grey, even);
    // ORB finds nothing within its patch of the edge, at every level of its pyramid: on a
    // picture of 250 pixels that is most of it. Mirrored outwards, the edges get their
    // corners, and a corner is kept only inside the picture itself.
    const int border = settings.patchSize;
    cv::Mat padded;
    cv::copyMakeBorder(even, padded, border, border, border, border, cv::BORDER_REFLECT_101);
    const cv::Rect inside(border, border, grey.cols, grey.rows);
    // Corners ranked by their FAST score: on blurred and tinted copies it keeps more of
    // the corners their original keeps than the Harris measure does.
    cv::Ptr<cv::ORB> orb = cv::ORB::create(count * settings.detectedPerKept, settings.pyramidScale, settings.pyramidLevels,
                                           settings.patchSize, 0, 2, cv::ORB::FAST_SCORE, settings.patchSize,
                                           settings.cornerThreshold);
    std::vector<cv::KeyPoint> keypoints;
    auto detect = [&] {
        keypoints.clear();
        orb->detect(padded, keypoints);
        std::erase_if(keypoints, [&](const cv::KeyPoint& k) { return !inside.contains(k.pt); });
    };
    detect();
    if (static_cast<int>(keypoints.size()) < count) {
        orb->setFastThreshold(settings.faintCornerThreshold);
        detect();
    }
    keypoints = Spread(std::move(keypoints), inside, count, settings.featureGrid);
    orb->compute(padded, keypoints, features.descriptors);
    features.points.reserve(keypoints.size());
    features.sizes.reserve(keypoints.size());
    for (const cv::KeyPoint& k : keypoints) {
        features.points.emplace_back(k.pt.x - border, k.pt.y - border);
        features.sizes.push_back(k.size);
    }
    double hullArea = 0;
    if (features.points.size() >= 3) {
        std::vector<cv::Point2f> hull;
        cv::convexHull(features.points, hull);
        hullArea = cv::contourArea(hull);
    }
    features.contentArea = std::max(hullArea, 0.1 * static_cast<double>(grey.total()));
    return features;
}
