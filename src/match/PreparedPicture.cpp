#include "match/PreparedPicture.h"

#include <cmath>
#include <opencv2/imgproc.hpp>

#include "match/MatchPicture.h"
#include "match/MatchSettings.h"

namespace {

// The original's features as it is, and as it shows at half its size: a copy shown
// small (a cell of a collage, a screenshot) keeps only the coarse features, which a
// picture's own pyramid holds too few of.
PictureFeatures Described(const cv::Mat& grey, const MatchSettings& settings)
{
    PictureFeatures features = FindFeatures(grey, settings.originalFeatures, settings);
    if (settings.halfFeatures <= 0)
        return features;
    cv::Mat half;
    cv::resize(grey, half, cv::Size(), 0.5, 0.5, cv::INTER_AREA);
    features.Append(FindFeatures(half, settings.halfFeatures, settings), 2.0f);
    return features;
}

} // namespace

cv::Size SmallSize(cv::Size working, const MatchSettings& settings)
{
    const double reduction = 1.0 / settings.checkReduction;
    return {std::max(1, static_cast<int>(std::lround(working.width * reduction))),
            std::max(1, static_cast<int>(std::lround(working.height * reduction)))};
}

PreparedPicture PreparePicture(const MatchPicture& picture, const MatchSettings& settings)
{
    PreparedPicture prepared;
    prepared.size = picture.size;
    prepared.scale = picture.scale;
    prepared.working = picture.grey.size();
    prepared.views[0] = Described(picture.grey, settings);
    cv::Mat mirrored;
    cv::flip(picture.grey, mirrored, 1);
    prepared.views[1] = Described(mirrored, settings);
    cv::resize(picture.grey, prepared.small, SmallSize(prepared.working, settings), 0, 0, cv::INTER_AREA);
    cv::GaussianBlur(prepared.small, prepared.small, cv::Size(), settings.smallBlur);
    return prepared;
}
