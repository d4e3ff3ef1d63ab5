#pragma once

#include <opencv2/core.hpp>
#include <vector>

struct MatchSettings;

// Local features of one picture: where they are and what they look like (ORB: binary,
// rotation-invariant, found across a scale pyramid, so resized and slightly turned copies
// still show the same features).
struct PictureFeatures {
    std::vector<cv::Point2f> points;
    std::vector<float> sizes; // the diameter each was described over, in the picture's pixels
    cv::Mat descriptors;      // one CV_8U row of 32 bytes per point
    // The area of the features' hull: the part of the picture that shows anything to
    // match (a product on a white ground shows little else), at least a tenth of the whole.
    double contentArea = 0;

    int Count() const { return static_cast<int>(points.size()); }
    // The features for which keep(k) holds, in their order.
    template <typename Keep> PictureFeatures Kept(Keep keep) const;
    void Append(const PictureFeatures& more, float factor);
};

// About `count` features of a grey picture, spread over the whole picture rather than
// heaped on its busiest part, so a copy of any part of it is found and the common
// region's extent is judged fairly. The first ones are the strongest of each part of
// the picture, so a leading share of them is a fair sample of the whole. Features reach
// up to the picture's edges (it is mirrored outwards for the patches that cross them),
// which a small picture needs. None for a picture under smallestFeatureSide either way.
PictureFeatures FindFeatures(const cv::Mat& grey, int count, const MatchSettings& settings);

template <typename Keep> PictureFeatures PictureFeatures::Kept(Keep keep) const
{
    // Exactly as large as it needs to be: the originals' features are most of what a
    // large catalogue holds.
    std::vector<int> which;
    for (int k = 0; k < Count(); ++k) {
        if (keep(k))
            which.push_back(k);
    }
    PictureFeatures kept;
    kept.contentArea = contentArea;
    if (which.empty())
        return kept;
    kept.points.reserve(which.size());
    kept.sizes.reserve(which.size());
    kept.descriptors.create(static_cast<int>(which.size()), descriptors.cols, descriptors.type());
    for (std::size_t n = 0; n < which.size(); ++n) {
        const auto k = static_cast<std::size_t>(which[n]);
        kept.points.push_back(points[k]);
        kept.sizes.push_back(sizes[k]);
        descriptors.row(which[n]).copyTo(kept.descriptors.row(static_cast<int>(n)));
    }
    return kept;
}
