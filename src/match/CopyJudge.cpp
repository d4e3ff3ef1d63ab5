#include "match/CopyJudge.h"

#include <QStringList>
#include <algorithm>
#include <cmath>
#include <numbers>
#include <tuple>
#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>

#include "match/BlockDetail.h"
#include "match/NearestFeatures.h"
#include "match/PictureFeatures.h"
#include "match/Shortlist.h"
#include "match/WholeOriginalSearch.h"

namespace {

// What one original (one of its views) has in common with the candidate.
struct Evidence {
    int original = -1;
    bool mirrored = false;
    int inliers = 0;
    bool spread = false;       // the inliers cover enough of the original's content
    int foundBlocks = 0;
    int spreadFound = 0;   // of them, blocks of more than one edge or line (SpreadDetail)
    bool plain = false;    // the original is too plain to be matched
    double originalShare = 0; // of the original's blocks that show detail, those found
    // Where the two agree (the blocks found, and the plain blocks around them at agreeing
    // levels): the share of the original's blocks, and of the candidate's area.
    double extent = 0;
    double coverage = 0;
    cv::Mat fit; // 2 x 3, candidate working pixels to the view's working pixels
    std::vector<cv::Point2f> candidateHull, originalHull;
};

double HullArea(const std::vector<cv::Point2f>& points, std::vector<cv::Point2f>& hull)
{
    hull.clear();
    if (points.size() < 3)
        return 0.0;
    cv::convexHull(points, hull);
    return cv::contourArea(hull);
}

// Pairs of the candidate's features with the view's: each with its nearest when that is
// clearly nearer than the next (Lowe's ratio), or with both when both are close. A feature
// of the view keeps its pairsPerFeature most alike partners: where a candidate is plain or
// blurred, its grain features all meet the same few of a blurred original, and a geometry
// that shrinks the candidate onto them fits more pairs than the copy's own.
// Pairs on or next to the seller's own mark are left out: they are no evidence of a copy.
void Pairs(const PictureFeatures& candidate, const PreparedOriginal& original, int view, const MatchSettings& settings,
           std::vector<cv::Point2f>& here, std::vector<cv::Point2f>& there)
{
    const PictureFeatures& theirs = original.views[view];
    const cv::Mat marks = original.MarkMask(view, settings);
    if (candidate.descriptors.empty() || theirs.descriptors.rows < 2)
        return;
    const std::vector<NearestPair> pairs = NearestFeatures(candidate.descriptors, theirs.descriptors);
    auto onMark = [&](int feature) {
        if (marks.empty())
            return false;
        const cv::Point2f& at = theirs.points[static_cast<std::size_t>(feature)];
        const int x = std::clamp(static_cast<int>(at.x / settings.checkReduction), 0, marks.cols - 1);
        const int y = std::clamp(static_cast<int>(at.y / settings.checkReduction), 0, marks.rows - 1);
        return marks.at<uchar>(y, x) != 0;
    };
    struct Pair {
        int theirs;
        int bits;
        int mine;
    };
    std::vector<Pair> found;
    for (std::size_t q = 0; q < pairs.size(); ++q) {
        const NearestPair& p = pairs[q];
        const bool distinct = p.nearestBits < settings.nearestRatio * p.secondBits;
        // Where a pattern repeats (stripes, a row of leaves) the right partner is often
        // only one of the two nearest: both go to the geometry, which keeps the one that fits.
        const bool close = p.nearestBits <= settings.pairBits;
        if (!distinct && !close)
            continue;
        if (!onMark(p.nearest))
            found.push_back({p.nearest, p.nearestBits, static_cast<int>(q)});
        if (!distinct && p.second >= 0 && p.secondBits <= settings.pairBits && !onMark(p.second))
            found.push_back({p.second, p.secondBits, static_cast<int>(q)});
    }
    std::sort(found.begin(), found.end(), [](const Pair& a, const Pair& b) { return std::tie(a.theirs, a.bits, a.mine) < std::tie(b.theirs, b.bits, b.mine); });
    int partners = 0;
    for (std::size_t k = 0; k < found.size(); ++k) {
        partners = k > 0 && found[k].theirs == found[k - 1].theirs ? partners + 1 : 1;
        if (partners > settings.pairsPerFeature)
            continue;
        here.push_back(candidate.points[static_cast<std::size_t>(found[k].mine)]);
        there.push_back(theirs.points[static_cast<std::size_t>(found[k].theirs)]);
    }
}

// Of the blocks flat on both sides, how many have levels that agree as the levels of the
// blocks found do: a tint or a change of brightness moves every level alike (along a
// straight line through the found blocks' levels), so the plain areas around a copy's
// detail agree with the original's, while those around a pasted piece of it do not.
int AgreedFlats(const std::vector<cv::Point2d>& found, const std::vector<cv::Point2d>& flats, const MatchSettings& settings)
{
    if (found.size() < 3)
        return 0;
    cv::Point2d mean;
    for (const cv::Point2d& f : found)
        mean += f;
    mean *= 1.0 / static_cast<double>(found.size());
    double ac = 0, aa = 0;
    for (const cv::Point2d& f : found) {
        ac += (f.x - mean.x) * (f.y - mean.y);
        aa += (f.x - mean.x) * (f.x - mean.x);
    }
    const double gain = aa > 0 ? ac / aa : 1.0;
    if (gain * settings.levelGain < 1 || gain > settings.levelGain)
        return 0;
    return static_cast<int>(std::count_if(flats.begin(), flats.end(), [&](const cv::Point2d& f) {
        return std::abs(f.y - (mean.y + gain * (f.x - mean.x))) <= settings.sameLevel;
    }));
}

// The candidate laid over the view through the fit, compared block by block: the share
// of the view's blocks that show detail and are found again, and the region they make.
// Only detail is found, on both sides: a flat or graded area (a sky, a plain background)
// is found nowhere, whatever it correlates with. Such areas only tell how far the two
// agree around the detail found.
void CheckBlocks(const MatchPicture& candidate, const PreparedOriginal& original, int view, const MatchSettings& settings,
                 Evidence& e)
{
    const cv::Mat theirs = original.Small(view);
    const cv::Mat marks = original.MarkMask(view, settings);
    const cv::Mat& spread = original.spread[view];
    const double reduction = 1.0 / settings.checkReduction;
    // The candidate reduced as far as the fit reduces it, so the laying over does not alias.
    const double fitScale = std::hypot(e.fit.at<double>(0, 0), e.fit.at<double>(1, 0));
    const double shrink = std::min(1.0, reduction * fitScale);
    cv::Mat mine;
    cv::resize(candidate.grey, mine, cv::Size(), shrink, shrink, cv::INTER_AREA);
    cv::Mat toSmall = e.fit * reduction / shrink;
    toSmall.col(2) *= shrink; // the translation is in the candidate's working pixels
    cv::Mat laid, inside;
    cv::warpAffine(mine, laid, toSmall, theirs.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(0));
    cv::warpAffine(cv::Mat(mine.size(), CV_8UC1, cv::Scalar(255)), inside, toSmall, theirs.size(), cv::INTER_NEAREST,
                   cv::BORDER_CONSTANT, cv::Scalar(0));
    cv::GaussianBlur(laid, laid, cv::Size(), settings.smallBlur);

    const int b = settings.blockPixels;
    int blocks = 0, content = 0, found = 0, spreadFound = 0;
    std::vector<cv::Point2f> centres;
    // The levels (the original's, the candidate's) of the blocks found, and of the blocks
    // flat on both sides.
    std::vector<cv::Point2d> foundLevels, flatLevels;
    for (int y = 0; y + b <= theirs.rows; y += b) {
        for (int x = 0; x + b <= theirs.cols; x += b) {
            const cv::Rect block(x, y, b, b);
            if (!marks.empty() && cv::countNonZero(marks(block)) > 0)
                continue;
            ++blocks;
            const BlockDetail inOriginal(theirs(block));
            const bool detailed = inOriginal.rms >= settings.flatBlock;
            content += detailed;
            if (cv::countNonZero(inside(block)) < b * b)
                continue;
            const BlockDetail inCandidate(laid(block));
            if (!detailed) {
                if (inCandidate.rms < settings.laidFlatBlock)
                    flatLevels.emplace_back(inOriginal.level, inCandidate.level);
            } else if (inCandidate.rms >= settings.laidFlatBlock && inOriginal.Likeness(inCandidate) >= settings.sameBlock) {
                ++found;
                spreadFound += y / b < spread.rows && x / b < spread.cols && spread.at<uchar>(y / b, x / b) != 0;
                centres.emplace_back((x + b / 2.0) / reduction, (y + b / 2.0) / reduction);
                foundLevels.emplace_back(inOriginal.level, inCandidate.level);
            }
        }
    }
    if (content == 0 || found == 0)
        return;
    const int agreed = found + AgreedFlats(foundLevels, flatLevels, settings);
    e.foundBlocks = found;
    e.spreadFound = spreadFound;
    e.plain = original.plain;
    e.originalShare = static_cast<double>(found) / content;
    e.extent = static_cast<double>(agreed) / blocks;
    // The same blocks in the candidate, against its whole area.
    const double blockArea = std::pow(b / reduction / fitScale, 2);
    e.coverage = std::min(1.0, agreed * blockArea / static_cast<double>(candidate.grey.total()));
    HullArea(centres, e.originalHull);
    cv::Mat back;
    cv::invertAffineTransform(e.fit, back);
    if (!e.originalHull.empty())
        cv::transform(e.originalHull, e.candidateHull, back);
}

Evidence Compare(const MatchPicture& candidate, const PictureFeatures& features, const PreparedOriginal& original,
                 int index, int view, const MatchSettings& settings)
{
    Evidence e;
    e.original = index;
    e.mirrored = view == 1;
    std::vector<cv::Point2f> here, there;
    Pairs(features, original, view, settings, here, there);
    if (static_cast<int>(here.size()) < settings.fewestInliers)
        return e;
    std::vector<uchar> inlier;
    cv::Mat fit = cv::estimateAffinePartial2D(here, there, inlier, cv::RANSAC, settings.ransacPixels,
                                              static_cast<size_t>(settings.ransacIterations), settings.ransacConfidence,
                                              static_cast<size_t>(settings.refineIterations));
    if (fit.empty())
        return e;
    const double scale = std::hypot(fit.at<double>(0, 0), fit.at<double>(1, 0));
    if (scale < settings.smallestScale || scale > 1 / settings.smallestScale)
        return e;
    e.inliers = static_cast<int>(std::count(inlier.begin(), inlier.end(), 1));
    if (e.inliers < settings.fewestInliers)
        return e;
    // How much of the original's content the pairs that fix the geometry span.
    std::vector<cv::Point2f> fixing, hull;
    for (std::size_t k = 0; k < inlier.size(); ++k) {
        if (inlier[k])
            fixing.push_back(there[k]);
    }
    e.spread = HullArea(fixing, hull) >= settings.smallestSpread * original.views[view].contentArea;
    e.fit = fit;
    CheckBlocks(candidate, original, view, settings, e);
    return e;
}

// The view looked for whole in the candidate by the correlation of its detail. The blocks
// found stand for the pairs: all of the view's detail fixed the geometry, and where it
// agrees tells how far that evidence spreads. What was looked for is the whole view: a
// place where only part of it agrees (streaks laid over ripples or stripes) is no
// evidence of anything.
Evidence CompareWhole(const MatchPicture& candidate, WholeOriginalSearch& search, const PreparedOriginal& original,
                      int index, int view, const MatchSettings& settings)
{
    Evidence best;
    for (const WholeOriginalFit& whole : search.Find(original, view)) {
        Evidence e;
        e.original = index;
        e.mirrored = view == 1;
        e.fit = whole.fit;
        CheckBlocks(candidate, original, view, settings, e);
        if (e.originalShare < settings.wholeShare || e.extent < settings.wholeShare || e.originalShare <= best.originalShare)
            continue;
        e.inliers = e.foundBlocks;
        e.spread = e.originalHull.size() >= 3 &&
                   cv::contourArea(e.originalHull) >= settings.smallestSpread * original.views[view].contentArea;
        best = std::move(e);
    }
    return best;
}

bool IsCopy(const Evidence& e, const MatchSettings& s)
{
    if (e.inliers < s.fewestInliers || e.foundBlocks < s.fewestFoundBlocks)
        return false;
    // What agrees along one edge or line agrees with any edge or line laid over it.
    if (e.plain || e.spreadFound < s.fewestSpreadFound)
        return false;
    // Pairs heaped on one small part (a logo, a corner, all a blurred original shows
    // sharply) fix that part only, unless the plain areas around it agree too.
    const bool wide = e.spread || e.extent >= s.agreedExtent;
    return (wide && e.originalShare >= s.copyShare) || (e.coverage >= s.mostlyOriginal && e.originalShare >= s.suspectShare);
}

// An eighth of the original's detail, over an eighth of its area: a small piece of it
// (a corner, a logo, the sharp part of a blurred picture) pasted elsewhere is no more than
// that piece.
bool IsSuspect(const Evidence& e, const MatchSettings& s)
{
    return e.inliers >= s.fewestInliers && 2 * e.foundBlocks >= s.fewestFoundBlocks && e.originalShare >= s.suspectShare &&
           e.extent >= s.suspectShare;
}

// 0-100: how much of the original the candidate shows, and how surely.
int Similarity(const Evidence& e, const MatchSettings& s)
{
    if (e.inliers < 3)
        return 0;
    const double share = std::max(e.originalShare, std::min(e.coverage, 2 * e.originalShare));
    const double extent = std::min(1.0, share / (2 * s.copyShare));
    const double sureness = std::min(1.0, e.inliers / (4.0 * s.fewestInliers));
    return static_cast<int>(std::lround(100 * std::sqrt(extent) * (0.5 + 0.5 * sureness)));
}

// The four corners of a w x h picture through a 2 x 3 fit.
std::vector<cv::Point2f> Corners(cv::Size size, const cv::Mat& fit)
{
    const std::vector<cv::Point2f> corners{{0, 0},
                                           {static_cast<float>(size.width), 0},
                                           {static_cast<float>(size.width), static_cast<float>(size.height)},
                                           {0, static_cast<float>(size.height)}};
    std::vector<cv::Point2f> moved;
    cv::transform(corners, moved, fit);
    return moved;
}

double OverlapArea(const std::vector<cv::Point2f>& a, const std::vector<cv::Point2f>& b)
{
    std::vector<cv::Point2f> common;
    return cv::intersectConvexConvex(a, b, common, true);
}

QString Note(const Evidence& e, cv::Size candidateSize, const PreparedOriginal& original, double candidateScale,
             const MatchSettings& settings)
{
    QStringList found;
    if (e.mirrored)
        found << QStringLiteral("镜像");
    // The original's outline in the candidate: how much of it shows, and how much of
    // the candidate it fills.
    cv::Mat back;
    cv::invertAffineTransform(e.fit, back);
    const std::vector<cv::Point2f> outline = Corners(original.working, back);
    const std::vector<cv::Point2f> frame = Corners(candidateSize, cv::Mat::eye(2, 3, CV_64F));
    const double outlineArea = cv::contourArea(outline);
    const double shown = outlineArea > 0 ? OverlapArea(outline, frame) / outlineArea : 0;
    const double filled = OverlapArea(outline, frame) / candidateSize.area();
    if (shown < settings.croppedBelow)
        found << QStringLiteral("裁剪");
    if (filled < settings.collageBelow)
        found << QStringLiteral("拼图");
    else if (filled < settings.framedBelow)
        found << QStringLiteral("加边框");
    const double degrees = std::atan2(e.fit.at<double>(1, 0), e.fit.at<double>(0, 0)) * 180 / std::numbers::pi;
    if (std::abs(degrees) > settings.noticedDegrees)
        found << QStringLiteral("旋转");
    // Own pixels of the candidate per own pixel of the original.
    const double scale = original.scale / (std::hypot(e.fit.at<double>(0, 0), e.fit.at<double>(1, 0)) * candidateScale);
    if (std::abs(scale - 1) > settings.noticedScale)
        found << QStringLiteral("缩放");
    const QString share = QStringLiteral("相同区域占原图 %1%").arg(std::lround(100 * std::min(1.0, e.originalShare)));
    return found.isEmpty() ? share : found.join(QStringLiteral("、")) + QStringLiteral("；") + share;
}

QPolygonF InOwnPixels(const std::vector<cv::Point2f>& hull, double scale, bool mirrored, int workingWidth)
{
    QPolygonF polygon;
    for (const cv::Point2f& p : hull) {
        const double x = mirrored ? workingWidth - p.x : p.x;
        polygon << QPointF(x / scale, p.y / scale);
    }
    return polygon;
}

} // namespace

MatchResult JudgeCandidate(const MatchPicture& candidate, const OriginalSet& originals, const MatchSettings& settings)
{
    MatchResult result;
    if (!candidate.Readable()) {
        result.verdict = Verdict::Unreadable;
        result.note = candidate.problem;
        return result;
    }
    const PictureFeatures features = FindFeatures(candidate.grey, settings.candidateFeatures, settings);
    const cv::Size size = candidate.grey.size();
    const auto& all = originals.Originals();
    const std::vector<Lead> leads = Shortlist(features, originals, settings);
    Evidence best;
    auto rank = [&settings](const Evidence& e) {
        return std::make_tuple(IsCopy(e, settings), IsSuspect(e, settings), Similarity(e, settings), e.inliers);
    };
    for (const Lead& lead : leads) {
        Evidence e = Compare(candidate, features, all[static_cast<std::size_t>(lead.original)], lead.original, lead.view, settings);
        if (rank(e) > rank(best))
            best = std::move(e);
    }
    if (settings.wholeSearch && !IsCopy(best, settings)) {
        WholeOriginalSearch search(candidate.grey, settings);
        for (const Lead& lead : leads) {
            Evidence e = CompareWhole(candidate, search, all[static_cast<std::size_t>(lead.original)], lead.original,
                                      lead.view, settings);
            if (rank(e) > rank(best))
                best = std::move(e);
        }
    }
    result.similarity = Similarity(best, settings);
    if (IsCopy(best, settings))
        result.verdict = Verdict::Copy;
    else if (IsSuspect(best, settings))
        result.verdict = Verdict::Suspect;
    else
        result.verdict = Verdict::Unrelated;
    if (result.verdict == Verdict::Unrelated) {
        result.similarity = std::min(result.similarity, settings.unrelatedSimilarity);
        result.note = QStringLiteral("未发现与原图相同的内容");
        return result;
    }
    const PreparedOriginal& original = all[static_cast<std::size_t>(best.original)];
    result.original = best.original;
    result.originalName = original.name;
    result.note = Note(best, size, original, candidate.scale, settings);
    result.candidateRegion = InOwnPixels(best.candidateHull, candidate.scale, false, size.width);
    result.originalRegion = InOwnPixels(best.originalHull, original.scale, best.mirrored, original.working.width);
    return result;
}
