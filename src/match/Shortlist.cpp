#include "match/Shortlist.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <opencv2/calib3d.hpp>

#include "match/FeatureIndex.h"

namespace {

// How many of the index's pairs of one view one similarity transform fits. Each feature of
// the view counts in one pair at most: the grain of a blurred original meets every plain
// area of a candidate, and a geometry that shrinks those areas onto one grain feature fits
// many pairs that show nothing.
int FittingPairs(const PictureFeatures& candidate, const PictureFeatures& view, const std::vector<IndexMatch>& matches,
                 const MatchSettings& settings)
{
    std::vector<cv::Point2f> here, there;
    std::vector<char> used(view.points.size(), 0);
    for (const IndexMatch& m : matches) {
        if (std::exchange(used[static_cast<std::size_t>(m.feature)], 1))
            continue;
        here.push_back(candidate.points[static_cast<std::size_t>(m.query)]);
        there.push_back(view.points[static_cast<std::size_t>(m.feature)]);
    }
    if (static_cast<int>(here.size()) < settings.fewestInliers)
        return 0;
    std::vector<uchar> inlier;
    const cv::Mat fit = cv::estimateAffinePartial2D(here, there, inlier, cv::RANSAC, settings.ransacPixels,
                                                    static_cast<size_t>(settings.rerankIterations), settings.ransacConfidence, 0);
    if (fit.empty())
        return 0;
    const double scale = std::hypot(fit.at<double>(0, 0), fit.at<double>(1, 0));
    if (scale < settings.smallestScale || scale > 1 / settings.smallestScale)
        return 0;
    return static_cast<int>(std::count(inlier.begin(), inlier.end(), 1));
}

} // namespace

std::vector<Lead> Shortlist(const PictureFeatures& features, const OriginalSet& originals, const MatchSettings& settings)
{
    const auto& all = originals.Originals();
    std::vector<Lead> leads;
    for (std::size_t i = 0; i < all.size(); ++i) {
        for (int view = 0; view < 2 && all[i].problem.isEmpty(); ++view)
            leads.push_back({static_cast<int>(i), view});
    }
    const auto kept = static_cast<std::size_t>(std::max(0, settings.shortlist));
    if (leads.size() <= kept)
        return leads;
    if (kept == 0)
        return {};
    std::vector<IndexMatch> matches;
    const std::vector<float> votes = originals.Index().Votes(features.descriptors, &matches);
    for (Lead& lead : leads)
        lead.votes = votes[static_cast<std::size_t>(2 * lead.original + lead.view)];
    const std::size_t looked = std::min(leads.size(), std::max(kept, static_cast<std::size_t>(std::max(0, settings.rerankViews))));
    std::partial_sort(leads.begin(), leads.begin() + static_cast<std::ptrdiff_t>(looked), leads.end(),
                      [](const Lead& a, const Lead& b) { return a.votes > b.votes; });
    leads.resize(looked);

    std::vector<int> slot(votes.size(), -1);
    for (std::size_t k = 0; k < looked; ++k)
        slot[static_cast<std::size_t>(2 * leads[k].original + leads[k].view)] = static_cast<int>(k);
    std::vector<std::vector<IndexMatch>> byView(looked);
    for (const IndexMatch& m : matches) {
        if (const int k = slot[static_cast<std::size_t>(m.view)]; k >= 0)
            byView[static_cast<std::size_t>(k)].push_back(m);
    }
    for (std::size_t k = 0; k < looked; ++k) {
        const PictureFeatures& view = all[static_cast<std::size_t>(leads[k].original)].views[leads[k].view];
        leads[k].fitting = FittingPairs(features, view, byView[k], settings);
    }
    // The view with most votes keeps its place: a quick fit can miss the geometry the full
    // comparison finds.
    std::stable_sort(leads.begin() + 1, leads.end(), [](const Lead& a, const Lead& b) { return a.fitting > b.fitting; });
    leads.resize(kept);
    return leads;
}
