#include "match/SharedMarks.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <opencv2/imgproc.hpp>

#include "match/MatchSettings.h"
#include "match/ParallelLoop.h"
#include "match/PreparedPicture.h"

namespace {

struct Feature {
    std::uint64_t bits[4];
    float x, y; // fractions of the picture's width and height
    float size; // fraction of the picture's diagonal
};

// One reference's features, bucketed by place on a grid of cells markPlace wide.
struct Reference {
    int original = -1;
    int cells = 1;
    std::vector<std::vector<Feature>> grid;
};

Feature Described(const PictureFeatures& view, int k, cv::Size working)
{
    Feature f;
    std::memcpy(f.bits, view.descriptors.ptr(k), sizeof f.bits);
    const cv::Point2f& p = view.points[static_cast<std::size_t>(k)];
    f.x = p.x / static_cast<float>(working.width);
    f.y = p.y / static_cast<float>(working.height);
    f.size = view.sizes[static_cast<std::size_t>(k)] / std::hypot(static_cast<float>(working.width), static_cast<float>(working.height));
    return f;
}

int Cell(float at, int cells)
{
    return std::clamp(static_cast<int>(at * static_cast<float>(cells)), 0, cells - 1);
}

Reference MakeReference(const PreparedPicture& picture, int original, const MatchSettings& settings)
{
    Reference r;
    r.original = original;
    r.cells = std::max(1, static_cast<int>(1.0 / settings.markPlace));
    r.grid.resize(static_cast<std::size_t>(r.cells * r.cells));
    const PictureFeatures& view = picture.views[0];
    for (int k = 0; k < view.Count(); ++k) {
        const Feature f = Described(view, k, picture.working);
        r.grid[static_cast<std::size_t>(Cell(f.y, r.cells) * r.cells + Cell(f.x, r.cells))].push_back(f);
    }
    return r;
}

#if defined(__GNUC__) && defined(__x86_64__) && !defined(__SANITIZE_ADDRESS__)
__attribute__((target_clones("popcnt", "default")))
#endif
bool Recurs(const Feature& f, const Reference& r, const MatchSettings& settings)
{
    const int cx = Cell(f.x, r.cells), cy = Cell(f.y, r.cells);
    const float place = static_cast<float>(settings.markPlace);
    const float sizes = static_cast<float>(settings.markSize);
    for (int y = std::max(0, cy - 1); y <= std::min(r.cells - 1, cy + 1); ++y) {
        for (int x = std::max(0, cx - 1); x <= std::min(r.cells - 1, cx + 1); ++x) {
            for (const Feature& g : r.grid[static_cast<std::size_t>(y * r.cells + x)]) {
                if (std::abs(g.x - f.x) > place || std::abs(g.y - f.y) > place || g.size > f.size * sizes || f.size > g.size * sizes)
                    continue;
                const int bits = std::popcount(f.bits[0] ^ g.bits[0]) + std::popcount(f.bits[1] ^ g.bits[1]) +
                                 std::popcount(f.bits[2] ^ g.bits[2]) + std::popcount(f.bits[3] ^ g.bits[3]);
                if (bits <= settings.sameMarkBits)
                    return true;
            }
        }
    }
    return false;
}

// Groups of points within `reach` of each other (single linkage).
std::vector<std::vector<cv::Point2f>> Clusters(const std::vector<cv::Point2f>& points, float reach)
{
    std::vector<int> group(points.size());
    std::iota(group.begin(), group.end(), 0);
    const auto root = [&](int i) {
        while (group[static_cast<std::size_t>(i)] != i)
            i = group[static_cast<std::size_t>(i)] = group[static_cast<std::size_t>(group[static_cast<std::size_t>(i)])];
        return i;
    };
    for (std::size_t a = 0; a < points.size(); ++a) {
        for (std::size_t b = a + 1; b < points.size(); ++b) {
            if (cv::norm(points[a] - points[b]) <= reach)
                group[static_cast<std::size_t>(root(static_cast<int>(a)))] = root(static_cast<int>(b));
        }
    }
    std::vector<std::vector<cv::Point2f>> clusters(points.size());
    for (std::size_t i = 0; i < points.size(); ++i)
        clusters[static_cast<std::size_t>(root(static_cast<int>(i)))].push_back(points[i]);
    std::erase_if(clusters, [](const std::vector<cv::Point2f>& c) { return c.empty(); });
    return clusters;
}

std::vector<std::vector<cv::Point2f>> MarksOf(const PreparedPicture& picture, int original,
                                              const std::vector<Reference>& references, const MatchSettings& settings)
{
    const PictureFeatures& view = picture.views[0];
    std::vector<Feature> mine;
    mine.reserve(static_cast<std::size_t>(view.Count()));
    for (int k = 0; k < view.Count(); ++k)
        mine.push_back(Described(view, k, picture.working));
    std::vector<int> recurrences(mine.size(), 0);
    int others = 0;
    std::vector<int> alike;
    for (const Reference& r : references) {
        if (r.original == original)
            continue;
        ++others;
        alike.clear();
        for (std::size_t k = 0; k < mine.size(); ++k) {
            if (Recurs(mine[k], r, settings))
                alike.push_back(static_cast<int>(k));
        }
        // A few alike features at the same places happen by chance; a mark brings several.
        if (static_cast<int>(alike.size()) < settings.fewestMarkFeatures)
            continue;
        for (const int k : alike)
            ++recurrences[static_cast<std::size_t>(k)];
    }
    const int needed = std::max(std::min(2, others), static_cast<int>(std::ceil(settings.markRecurrence * others)));
    std::vector<cv::Point2f> onMarks;
    for (std::size_t k = 0; k < mine.size(); ++k) {
        if (needed > 0 && recurrences[k] >= needed)
            onMarks.push_back(view.points[k]);
    }
    std::vector<std::vector<cv::Point2f>> marks;
    const double area = static_cast<double>(picture.working.area());
    const auto reach = static_cast<float>(settings.markReach * std::hypot(picture.working.width, picture.working.height));
    for (const std::vector<cv::Point2f>& cluster : Clusters(onMarks, reach)) {
        if (static_cast<int>(cluster.size()) < settings.fewestMarkFeatures)
            continue;
        std::vector<cv::Point2f> hull;
        cv::convexHull(cluster, hull);
        // Larger than a mark: what a shoot's pictures share, and the pictures' own.
        if (cv::contourArea(hull) <= settings.largestMark * area)
            marks.push_back(std::move(hull));
    }
    return marks;
}

} // namespace

std::vector<std::vector<std::vector<cv::Point2f>>> FindSharedMarks(const std::vector<const PreparedPicture*>& pictures,
                                                                   const MatchSettings& settings, QThreadPool* pool)
{
    std::vector<int> readable;
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        if (pictures[i] && pictures[i]->views[0].Count() > 0)
            readable.push_back(static_cast<int>(i));
    }
    // References spread evenly over the catalogue.
    const std::size_t count = std::min(readable.size(), static_cast<std::size_t>(std::max(0, settings.markReferences)));
    std::vector<Reference> references(count);
    ParallelLoop(pool, static_cast<int>(count), [&](int k) {
        const int original = readable[static_cast<std::size_t>(k) * readable.size() / count];
        references[static_cast<std::size_t>(k)] = MakeReference(*pictures[static_cast<std::size_t>(original)], original, settings);
    });
    std::vector<std::vector<std::vector<cv::Point2f>>> marks(pictures.size());
    ParallelLoop(pool, static_cast<int>(readable.size()), [&](int k) {
        const auto i = static_cast<std::size_t>(readable[static_cast<std::size_t>(k)]);
        marks[i] = MarksOf(*pictures[i], static_cast<int>(i), references, settings);
    });
    return marks;
}
