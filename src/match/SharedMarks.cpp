/*
 * Finds, for each readable original, the marks it shares with other originals: groups of features
 * that recur, almost bit for bit, at the same relative place and size in several of them.
 * FindSharedMarks first picks up to markReferences readable originals, spread evenly, and buckets
 * each one's view-0 features on a grid. Then, for every readable original, MarksOf counts how many
 * of those references repeat each of its features, keeps the features repeated often enough, and
 * clusters them by distance. It drops clusters too small or too large to be a mark, and grows each
 * hull by nearby blocks that the carrying originals show alike. Both passes run through
 * ParallelLoop, reading the prepared pictures only, and each task writes its own slot.
 */
#include "match/SharedMarks.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <opencv2/imgproc.hpp>

#include "match/BlockDetail.h"
#include "match/MatchSettings.h"
#include "match/ParallelLoop.h"
#include "match/PreparedPicture.h"

namespace {

// The descriptor as four 64-bit words, so a Hamming distance takes four popcounts; memcpy takes
// the first 32 bytes of the descriptor row. Place and size are relative, so pictures of different
// sizes compare.
struct Feature {
    std::uint64_t bits[4];
    float x, y; // fractions of the picture's width and height
    float size; // fraction of the picture's diagonal
};

// One reference's features, bucketed by place on a grid of cells markPlace wide.
struct Reference {
    int original = -1;
    // Grid side, floor(1 / markPlace): each cell is at least markPlace wide, so any feature within
    // markPlace of another lies in its cell or a neighbouring one. For example, markPlace 0.03
    // gives 33 cells of width 0.0303.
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

// Clamped because a point on the far edge gives at == 1, which would otherwise index one cell past
// the grid.
int Cell(float at, int cells)
{
    return std::clamp(static_cast<int>(at * static_cast<float>(cells)), 0, cells - 1);
}

// Only view 0 is bucketed, so a mark is found only where originals show it the same way round.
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
// Built twice, with and without the popcnt instruction; the variant is picked when the program
// loads.
__attribute__((target_clones("popcnt", "default")))
#endif
bool Recurs(const Feature& f, const Reference& r, const MatchSettings& settings)
{
    // Only the 3×3 cells around f are searched, which the cell width makes sufficient. A feature g
    // counts when it lies within markPlace on each axis, its size is within a factor of markSize
    // either way, and it differs in at most sameMarkBits bits. With markSize 1.5 and f.size 0.02,
    // a g of size 0.035 is skipped because it exceeds 0.03.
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
    // Union-find: every point starts as its own group, and each pair within reach merges their
    // roots, an O(n²) pass over the pairs.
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
    // Points are gathered under their root's index; the empty slots are then erased.
    std::vector<std::vector<cv::Point2f>> clusters(points.size());
    for (std::size_t i = 0; i < points.size(); ++i)
        clusters[static_cast<std::size_t>(root(static_cast<int>(i)))].push_back(points[i]);
    std::erase_if(clusters, [](const std::vector<cv::Point2f>& c) { return c.empty(); });
    return clusters;
}

// The block of `picture`'s reduced pixels at the place (in fractions of the picture) of
// `place` in the reduced pixels of size `from`, brought to `from`'s block size.
BlockDetail BlockAt(const PreparedPicture& picture, const cv::Rect& place, cv::Size from)
{
    const cv::Mat& small = picture.small;
    // Scales `place` from a grid of size `from` to this picture's reduced size. For example, from
    // 100×80 to 50×40 maps (20,10,8,8) to (10,5,4,4), which is then resized back to 8×8 so the two
    // blocks compare pixel for pixel.
    const double fx = static_cast<double>(small.cols) / from.width, fy = static_cast<double>(small.rows) / from.height;
    const cv::Rect there = cv::Rect(cvRound(place.x * fx), cvRound(place.y * fy), std::max(1, cvRound(place.width * fx)),
                                    std::max(1, cvRound(place.height * fy))) &
                           cv::Rect(0, 0, small.cols, small.rows);
    // A place wholly outside this picture gives a default BlockDetail.
    if (there.empty())
        return {};
    if (there.size() == place.size())
        return BlockDetail(small(there));
    cv::Mat resized;
    cv::resize(small(there), resized, place.size(), 0, 0, cv::INTER_AREA);
    return BlockDetail(resized);
}

// A mark's features leave out its plain parts (a logo's filled disc, its frame), whose
// edges a copy still shows; those parts are the blocks near the mark whose detail the
// originals that carry the mark show alike at the same place. Returns the mark grown by them.
std::vector<cv::Point2f> Grown(const std::vector<cv::Point2f>& mark, const PreparedPicture& picture,
                               const std::vector<const PreparedPicture*>& carriers, const MatchSettings& settings)
{
    const cv::Mat& small = picture.small;
    if (small.empty() || carriers.empty())
        return mark;
    const double reduction = 1.0 / settings.checkReduction;
    // reach is in working pixels, a markReach share of the diagonal; `near` is the mark's bounding
    // box widened by it, in reduced pixels.
    const double reach = settings.markReach * std::hypot(picture.working.width, picture.working.height);
    const cv::Rect2d around = cv::boundingRect(mark);
    const cv::Rect near(cvFloor((around.x - reach) * reduction), cvFloor((around.y - reach) * reduction),
                        cvCeil((around.width + 2 * reach) * reduction), cvCeil((around.height + 2 * reach) * reduction));
    const int b = settings.blockPixels;
    // At least two carriers when there are two or more, and at least a markRecurrence share of
    // them. With 5 carriers and markRecurrence 0.5, ceil(2.5) gives 3; with one carrier the
    // minimum becomes 1.
    const int needed = std::max(std::min(2, static_cast<int>(carriers.size())),
                                static_cast<int>(std::ceil(settings.markRecurrence * static_cast<double>(carriers.size()))));
    // Blocks on a grid near the mark: those on the mark's own outline, and those the
    // carriers show alike.
    const int x0 = std::max(0, near.x / b), y0 = std::max(0, near.y / b);
    // Only whole blocks inside the reduced pixels count, so a partial block on the right or bottom
    // edge is never read.
    const int columns = std::min(small.cols / b, (near.br().x + b - 1) / b) - x0;
    const int rows = std::min(small.rows / b, (near.br().y + b - 1) / b) - y0;
    if (columns <= 0 || rows <= 0)
        return mark;
    // The seed is the set of grid blocks that the mark's bounding box covers, counted from the
    // grid's corner.
    const cv::Rect seed(cvFloor(around.x * reduction) / b - x0, cvFloor(around.y * reduction) / b - y0,
                        cvFloor(around.br().x * reduction) / b - cvFloor(around.x * reduction) / b + 1,
                        cvFloor(around.br().y * reduction) / b - cvFloor(around.y * reduction) / b + 1);
    cv::Mat state(rows, columns, CV_8UC1, cv::Scalar(0)); // 1: alike in the carriers, 2: part of the mark
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            if (seed.contains(cv::Point(c, r))) {
                state.at<uchar>(r, c) = 2;
                continue;
            }
            const cv::Rect block((x0 + c) * b, (y0 + r) * b, b, b);
            const BlockDetail mine(small(block));
            // Flat blocks stay 0: a plain area shows alike everywhere and could never tell a mark
            // apart.
            if (mine.rms < settings.flatBlock)
                continue;
            int alike = 0;
            for (const PreparedPicture* other : carriers)
                alike += mine.Likeness(BlockAt(*other, block, small.size())) >= settings.sameBlock;
            // 1 when enough carriers show this block alike at the same place.
            state.at<uchar>(r, c) = alike >= needed;
        }
    }
    // Alike blocks joined to the mark are the mark's; one alike elsewhere is chance.
    std::vector<cv::Point2f> grown = mark;
    // Repeats until a pass joins nothing, so growth runs through chains of alike blocks that
    // touch, in any of eight directions, the seed or an already joined block.
    for (bool more = true; more;) {
        more = false;
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < columns; ++c) {
                if (state.at<uchar>(r, c) != 1)
                    continue;
                bool joined = false;
                for (int dr = -1; dr <= 1 && !joined; ++dr) {
                    for (int dc = -1; dc <= 1 && !joined; ++dc) {
                        const int rr = r + dr, cc = c + dc;
                        joined = rr >= 0 && rr < rows && cc >= 0 && cc < columns && state.at<uchar>(rr, cc) == 2;
                    }
                }
                if (!joined)
                    continue;
                state.at<uchar>(r, c) = 2;
                more = true;
                const cv::Rect block((x0 + c) * b, (y0 + r) * b, b, b);
                // Each joined block adds its four corners, in working pixels, to the points whose
                // hull is returned; the seed blocks add none, since the mark itself covers them.
                for (const cv::Point& corner : {block.tl(), cv::Point(block.x + b, block.y), block.br(), cv::Point(block.x, block.y + b)})
                    grown.emplace_back(static_cast<float>(corner.x / reduction), static_cast<float>(corner.y / reduction));
            }
        }
    }
    std::vector<cv::Point2f> hull;
    cv::convexHull(grown, hull);
    return hull;
}

std::vector<SharedMark> MarksOf(const PreparedPicture& picture, int original, const std::vector<Reference>& references,
                                              const std::vector<const PreparedPicture*>& pictures, const MatchSettings& settings)
{
    // Features of view 0 only, described in relative terms like the references.
    const PictureFeatures& view = picture.views[0];
    std::vector<Feature> mine;
    mine.reserve(static_cast<std::size_t>(view.Count()));
    for (int k = 0; k < view.Count(); ++k)
        mine.push_back(Described(view, k, picture.working));
    std::vector<int> recurrences(mine.size(), 0);
    int others = 0;
    std::vector<int> alike;
    std::vector<const PreparedPicture*> carriers; // the references that show a mark of this one
    for (const Reference& r : references) {
        // A picture that is itself a reference skips its own entry, so `others` counts only the
        // other references.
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
        // `pictures` is indexed by original, so the reference's picture is found through
        // r.original.
        carriers.push_back(pictures[static_cast<std::size_t>(r.original)]);
        for (const int k : alike)
            ++recurrences[static_cast<std::size_t>(k)];
    }
    // For example, 7 other references with markRecurrence 0.3 give ceil(2.1) = 3. With no others,
    // needed is 0, and the check below keeps no feature.
    const int needed = std::max(std::min(2, others), static_cast<int>(std::ceil(settings.markRecurrence * others)));
    std::vector<cv::Point2f> onMarks;
    for (std::size_t k = 0; k < mine.size(); ++k) {
        if (needed > 0 && recurrences[k] >= needed)
            onMarks.push_back(view.points[k]);
    }
    std::vector<SharedMark> marks;
    const double area = static_cast<double>(picture.working.area());
    // Features closer than this share of the diagonal fall into one cluster.
    const auto reach = static_cast<float>(settings.markReach * std::hypot(picture.working.width, picture.working.height));
    for (const std::vector<cv::Point2f>& cluster : Clusters(onMarks, reach)) {
        if (static_cast<int>(cluster.size()) < settings.fewestMarkFeatures)
            continue;
        std::vector<cv::Point2f> hull;
        cv::convexHull(cluster, hull);
        // Larger than a mark: what a shoot's pictures share, and the pictures' own.
        if (cv::contourArea(hull) > settings.largestMark * area)
            continue;
        std::vector<cv::Point2f> grown = Grown(hull, picture, carriers, settings);
        // When growth makes the outline too large, the ungrown hull stands instead.
        if (cv::contourArea(grown) > settings.largestMark * area)
            grown = hull;
        // Each mark keeps both outlines: the hull of its recurring features and the grown one.
        marks.push_back({std::move(hull), std::move(grown)});
    }
    return marks;
}

} // namespace

std::vector<std::vector<SharedMark>> FindSharedMarks(const std::vector<const PreparedPicture*>& pictures,
                                                     const MatchSettings& settings, QThreadPool* pool)
{
    // Null pictures and those without features get no marks and serve as no reference.
    std::vector<int> readable;
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        if (pictures[i] && pictures[i]->views[0].Count() > 0)
            readable.push_back(static_cast<int>(i));
    }
    // References spread evenly over the catalogue.
    const std::size_t count = std::min(readable.size(), static_cast<std::size_t>(std::max(0, settings.markReferences)));
    std::vector<Reference> references(count);
    ParallelLoop(pool, static_cast<int>(count), [&](int k) {
        // Spreads the references evenly over the readable ones: with 10 readable and a count of 4,
        // they are the 0th, 2nd, 5th and 7th.
        const int original = readable[static_cast<std::size_t>(k) * readable.size() / count];
        references[static_cast<std::size_t>(k)] = MakeReference(*pictures[static_cast<std::size_t>(original)], original, settings);
    });
    // One slot per picture, left empty for the unreadable ones; each task writes only its own
    // slot, so no lock is needed.
    std::vector<std::vector<SharedMark>> marks(pictures.size());
    ParallelLoop(pool, static_cast<int>(readable.size()), [&](int k) {
        const auto i = static_cast<std::size_t>(readable[static_cast<std::size_t>(k)]);
        marks[i] = MarksOf(*pictures[i], static_cast<int>(i), references, pictures, settings);
    });
    return marks;
}
