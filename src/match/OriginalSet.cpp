#include "match/OriginalSet.h"

#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>

#include "match/MatchPicture.h"
#include "match/NearestFeatures.h"
#include "match/ParallelLoop.h"

namespace {

// Fewest consistent features that make a mark two originals share.
constexpr int FewestMarkFeatures = 6;

// The original's features as it is, and as it shows at half its size: a copy shown
// small (a cell of a collage, a screenshot) keeps only the coarse features, which a
// picture's own pyramid holds too few of.
PictureFeatures Described(const cv::Mat& grey, const MatchSettings& settings)
{
    PictureFeatures features = FindFeatures(grey, settings.originalFeatures);
    if (settings.halfFeatures <= 0)
        return features;
    cv::Mat half;
    cv::resize(grey, half, cv::Size(), 0.5, 0.5, cv::INTER_AREA);
    const PictureFeatures coarse = FindFeatures(half, settings.halfFeatures);
    for (std::size_t k = 0; k < coarse.points.size(); ++k) {
        features.points.push_back(coarse.points[k] * 2);
        features.descriptors.push_back(coarse.descriptors.row(static_cast<int>(k)));
    }
    return features;
}

PreparedOriginal PrepareRead(const PictureInput& input, const MatchSettings& settings)
{
    PreparedOriginal original;
    original.name = input.name;
    const MatchPicture picture =
        input.bytes ? DecodeMatchPicture(*input.bytes, settings.originalSide, settings)
                    : ReadMatchPicture(input.name, settings.originalSide, settings);
    if (!picture.Readable()) {
        original.problem = picture.problem;
        return original;
    }
    original.size = picture.size;
    original.scale = picture.scale;
    original.working = picture.grey.size();
    original.views[0] = Described(picture.grey, settings);
    cv::Mat mirrored;
    cv::flip(picture.grey, mirrored, 1);
    original.views[1] = Described(mirrored, settings);
    const double reduction = 1.0 / settings.checkReduction;
    cv::resize(picture.grey, original.small[0], cv::Size(), reduction, reduction, cv::INTER_AREA);
    cv::GaussianBlur(original.small[0], original.small[0], cv::Size(), 1.0);
    cv::flip(original.small[0], original.small[1], 1);
    return original;
}

PreparedOriginal Prepare(const PictureInput& input, const MatchSettings& settings)
{
    try {
        return PrepareRead(input, settings);
    } catch (const std::exception& e) {
        // A picture OpenCV cannot take: this original is left out, never the others.
        PreparedOriginal original;
        original.name = input.name;
        original.problem = QStringLiteral("无法分析：%1").arg(QString::fromUtf8(e.what()).left(120));
        return original;
    }
}

struct Marks {
    std::vector<bool> features;                   // of the view's features, those on a mark
    std::vector<std::vector<cv::Point2f>> places; // the marks' outlines in the view
};

// The features of view `v` of original `i` that show a mark other originals show as
// well (the seller's watermark or logo): alike, and placed alike, in a small region, on
// at least two other originals (on the other one when there are only two), so a texture
// two pictures happen to share is not taken for a mark.
Marks SharedMarks(const std::vector<PreparedOriginal>& all, std::size_t i, int v, const MatchSettings& settings)
{
    const PictureFeatures& mine = all[i].views[v];
    Marks marks;
    marks.features.assign(mine.points.size(), false);
    if (mine.descriptors.empty())
        return marks;
    const double area = static_cast<double>(all[i].working.area());
    std::vector<int> recurrences(mine.points.size(), 0);
    std::vector<std::vector<std::size_t>> sets; // per other original, the features placed alike
    int others = 0;
    for (std::size_t j = 0; j < all.size(); ++j) {
        const PictureFeatures& other = all[j].views[v];
        if (j == i || other.descriptors.empty())
            continue;
        ++others;
        const std::vector<NearestPair> pairs = NearestFeatures(mine.descriptors, other.descriptors);
        std::vector<cv::Point2f> here, there;
        std::vector<std::size_t> which;
        for (std::size_t q = 0; q < pairs.size(); ++q) {
            if (pairs[q].nearestBits > settings.sameMarkBits)
                continue;
            here.push_back(mine.points[q]);
            there.push_back(other.points[static_cast<std::size_t>(pairs[q].nearest)]);
            which.push_back(q);
        }
        if (static_cast<int>(here.size()) < FewestMarkFeatures)
            continue;
        std::vector<uchar> inlier;
        const cv::Mat fit = cv::estimateAffinePartial2D(here, there, inlier, cv::RANSAC, settings.ransacPixels);
        if (fit.empty())
            continue;
        std::vector<std::size_t> alike;
        std::vector<cv::Point2f> consistent;
        for (std::size_t k = 0; k < inlier.size(); ++k) {
            if (inlier[k]) {
                alike.push_back(which[k]);
                consistent.push_back(here[k]);
            }
        }
        if (static_cast<int>(consistent.size()) < FewestMarkFeatures)
            continue;
        std::vector<cv::Point2f> hull;
        cv::convexHull(consistent, hull);
        if (cv::contourArea(hull) > settings.largestMark * area)
            continue; // one picture shown twice, or a large part of it: the picture's own
        for (std::size_t k : alike)
            ++recurrences[k];
        sets.push_back(std::move(alike));
    }
    const int needed = std::min(2, others);
    for (std::size_t k = 0; k < recurrences.size(); ++k)
        marks.features[k] = needed > 0 && recurrences[k] >= needed;
    for (const std::vector<std::size_t>& alike : sets) {
        std::vector<cv::Point2f> onMark;
        for (std::size_t k : alike) {
            if (marks.features[k])
                onMark.push_back(mine.points[k]);
        }
        if (static_cast<int>(onMark.size()) < FewestMarkFeatures)
            continue;
        std::vector<cv::Point2f> hull;
        cv::convexHull(onMark, hull);
        marks.places.push_back(hull);
    }
    return marks;
}

PictureFeatures Without(const PictureFeatures& features, const std::vector<bool>& dropped)
{
    PictureFeatures kept;
    for (std::size_t k = 0; k < features.points.size(); ++k) {
        if (dropped[k])
            continue;
        kept.points.push_back(features.points[k]);
        kept.descriptors.push_back(features.descriptors.row(static_cast<int>(k)));
    }
    return kept;
}

} // namespace

OriginalSet::OriginalSet(const QList<PictureInput>& originals, const MatchSettings& settings, QThreadPool* pool)
{
    originals_.resize(static_cast<std::size_t>(originals.size()));
    ParallelLoop(pool, static_cast<int>(originals.size()),
                 [&](int k) { originals_[static_cast<std::size_t>(k)] = Prepare(originals[k], settings); });

    // Each view of each original against the same view of the others.
    const std::size_t jobs = originals_.size() * 2;
    std::vector<Marks> shared(jobs);
    ParallelLoop(pool, static_cast<int>(jobs), [&](int job) {
        shared[static_cast<std::size_t>(job)] = SharedMarks(originals_, static_cast<std::size_t>(job / 2), job % 2, settings);
    });
    for (std::size_t job = 0; job < jobs; ++job) {
        PreparedOriginal& original = originals_[job / 2];
        const int v = static_cast<int>(job % 2);
        original.views[v] = Without(original.views[v], shared[job].features);
        // The marks show nothing of the picture: their blocks are left out of the comparison.
        if (original.small[v].empty())
            continue;
        original.marks[v] = cv::Mat::zeros(original.small[v].size(), CV_8UC1);
        for (const std::vector<cv::Point2f>& place : shared[job].places) {
            std::vector<cv::Point> outline;
            for (const cv::Point2f& p : place)
                outline.emplace_back(cvRound(p.x / settings.checkReduction), cvRound(p.y / settings.checkReduction));
            cv::fillConvexPoly(original.marks[v], outline, cv::Scalar(255));
        }
        // Out to the mark's frame and shadow, which have no features of their own.
        const int reach = 2 * settings.blockPixels;
        cv::dilate(original.marks[v], original.marks[v], cv::getStructuringElement(cv::MORPH_RECT, cv::Size(reach, reach)));
    }
    std::vector<cv::Mat> views;
    for (const PreparedOriginal& original : originals_) {
        for (const PictureFeatures& view : original.views)
            views.push_back(view.descriptors);
    }
    index_ = FeatureIndex(views);
}

int OriginalSet::ReadableCount() const
{
    return static_cast<int>(
        std::count_if(originals_.begin(), originals_.end(), [](const PreparedOriginal& o) { return o.problem.isEmpty(); }));
}
