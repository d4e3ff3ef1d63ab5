#include "match/WholeOriginalSearch.h"

#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>

namespace {

struct Peak {
    double score = -1;
    double factor = 0; // template pixels per reduced view pixel
    cv::Point2d at;    // the template's top left corner in the searched picture
};

// Fewer pixels than this either way tell nothing by their correlation.
constexpr int FewestPixels = 8;

// What a picture shows beyond its smooth shading: its grey levels less their blur, so a
// sky, a plain background or a tint's even shift adds nothing to the correlation.
cv::Mat Detail(const cv::Mat& grey, double blur)
{
    cv::Mat levels, smooth;
    grey.convertTo(levels, CV_32F);
    cv::GaussianBlur(levels, smooth, cv::Size(), blur);
    return levels - smooth;
}

// The view's detail at `factor` times its reduced size, zero on its marks; empty where
// that leaves too few pixels to tell anything by.
cv::Mat Template(const cv::Mat& small, const cv::Mat& marks, double factor, double blur)
{
    if (std::lround(small.cols * factor) < FewestPixels || std::lround(small.rows * factor) < FewestPixels)
        return {};
    cv::Mat sized;
    cv::resize(small, sized, cv::Size(), factor, factor, factor < 1 ? cv::INTER_AREA : cv::INTER_LINEAR);
    cv::Mat detail = Detail(sized, blur);
    if (!marks.empty()) {
        cv::Mat sizedMarks;
        cv::resize(marks, sizedMarks, sized.size(), 0, 0, cv::INTER_NEAREST);
        detail.setTo(0, sizedMarks);
    }
    return detail;
}

// The best place of the template in the picture, to a fraction of a pixel.
Peak BestPlace(const cv::Mat& picture, const cv::Mat& templ, double factor)
{
    Peak peak;
    if (templ.empty() || templ.cols > picture.cols || templ.rows > picture.rows)
        return peak;
    cv::Mat scores;
    cv::matchTemplate(picture, templ, scores, cv::TM_CCOEFF_NORMED);
    cv::Point best;
    cv::minMaxLoc(scores, nullptr, &peak.score, nullptr, &best);
    peak.factor = factor;
    peak.at = best;
    // A parabola through the peak and its neighbours, each way.
    auto refine = [&scores](int x, int y, int dx, int dy) {
        if (x - dx < 0 || y - dy < 0 || x + dx >= scores.cols || y + dy >= scores.rows)
            return 0.0;
        const double a = scores.at<float>(y - dy, x - dx), b = scores.at<float>(y, x), c = scores.at<float>(y + dy, x + dx);
        const double bend = a - 2 * b + c;
        return bend < 0 ? std::clamp(0.5 * (a - c) / bend, -0.5, 0.5) : 0.0;
    };
    peak.at.x += refine(best.x, best.y, 1, 0);
    peak.at.y += refine(best.x, best.y, 0, 1);
    return peak;
}

// The best place of the view in the candidate's fine `picture` (`fine` of its working
// pixels, `ratio` times the coarse) near `coarsePeak`, sizes within a step either way.
WholeOriginalFit Refined(const cv::Mat& picture, double fine, double ratio, const cv::Mat& small, const cv::Mat& marks,
                         const Peak& coarsePeak, const MatchSettings& settings)
{
    WholeOriginalFit found;
    const int margin = static_cast<int>(std::ceil(2 * ratio));
    // Around the coarse place's centre, scaled.
    const cv::Point2d centre =
        (coarsePeak.at + cv::Point2d(coarsePeak.factor * small.cols, coarsePeak.factor * small.rows) * 0.5) * ratio;
    Peak best;
    for (int k = -settings.wholeFineSteps; k <= settings.wholeFineSteps; ++k) {
        const double factor =
            coarsePeak.factor * ratio * std::pow(settings.wholeStep, static_cast<double>(k) / settings.wholeFineSteps);
        const cv::Mat templ = Template(small, marks, factor, settings.wholeBlur * ratio);
        const cv::Rect around(static_cast<int>(centre.x - templ.cols / 2.0) - margin,
                              static_cast<int>(centre.y - templ.rows / 2.0) - margin, templ.cols + 2 * margin,
                              templ.rows + 2 * margin);
        const cv::Rect inside = around & cv::Rect(0, 0, picture.cols, picture.rows);
        Peak peak = BestPlace(picture(inside), templ, factor);
        peak.at += cv::Point2d(inside.x, inside.y);
        if (peak.score > best.score)
            best = peak;
    }
    if (best.score < settings.wholeFineScore)
        return found;
    // A view working pixel p lies at candidate working pixel (at + p * factor / reduction) / fine.
    const double scale = settings.checkReduction * fine / best.factor; // view pixels per candidate pixel
    const double shift = settings.checkReduction / best.factor;
    found.fit = (cv::Mat_<double>(2, 3) << scale, 0, -best.at.x * shift, 0, scale, -best.at.y * shift);
    found.score = best.score;
    return found;
}

} // namespace

WholeOriginalSearch::WholeOriginalSearch(const cv::Mat& candidateGrey, const MatchSettings& settings)
    : grey_(candidateGrey), settings_(settings)
{
    if (grey_.empty())
        return;
    const int side = std::max(grey_.cols, grey_.rows);
    coarse_ = std::min(1.0, static_cast<double>(settings_.wholeCoarseSide) / side);
    fine_ = std::min(1.0, static_cast<double>(settings_.wholeFineSide) / side);
    const cv::Size reducedSize(static_cast<int>(std::lround(grey_.cols * coarse_)),
                               static_cast<int>(std::lround(grey_.rows * coarse_)));
    if (std::min(reducedSize.width, reducedSize.height) < FewestPixels)
        return;
    cv::Mat reduced;
    cv::resize(grey_, reduced, reducedSize, 0, 0, cv::INTER_AREA);
    coarsePicture_ = Detail(reduced, settings_.wholeBlur);
}

const cv::Mat& WholeOriginalSearch::FinePicture()
{
    if (finePicture_.empty()) {
        cv::Mat reduced;
        cv::resize(grey_, reduced, cv::Size(), fine_, fine_, cv::INTER_AREA);
        finePicture_ = Detail(reduced, settings_.wholeBlur * fine_ / coarse_);
    }
    return finePicture_;
}

std::vector<WholeOriginalFit> WholeOriginalSearch::Find(const PreparedOriginal& original, int view)
{
    const cv::Mat small = original.Small(view);
    if (small.empty() || coarsePicture_.empty())
        return {};
    const cv::Mat marks = original.MarkMask(view, settings_);
    const int smallSide = std::max(small.cols, small.rows);

    // Everywhere, coarsely: the view from wholeSmallest of the candidate's side up.
    const int reducedSide = std::max(coarsePicture_.cols, coarsePicture_.rows);
    std::vector<Peak> peaks;
    for (double side = settings_.wholeSmallest * reducedSide; side <= reducedSide; side *= settings_.wholeStep) {
        const double factor = side / smallSide;
        const Peak peak = BestPlace(coarsePicture_, Template(small, marks, factor, settings_.wholeBlur), factor);
        if (peak.score >= settings_.wholeCoarseScore)
            peaks.push_back(peak);
    }
    // A small view lays its detail over a chance place about as well as a copy's own place
    // takes it at its size: the best few places, each a place of its own, are refined.
    std::sort(peaks.begin(), peaks.end(), [](const Peak& a, const Peak& b) { return a.score > b.score; });
    std::vector<Peak> tried;
    std::vector<WholeOriginalFit> fits;
    for (const Peak& peak : peaks) {
        if (static_cast<int>(tried.size()) >= settings_.wholePlaces)
            break;
        const bool seen = std::any_of(tried.begin(), tried.end(), [&](const Peak& t) {
            const double size = std::max(t.factor, peak.factor) / std::min(t.factor, peak.factor);
            return size < settings_.wholeStep * settings_.wholeStep && cv::norm(t.at - peak.at) < 0.1 * t.factor * smallSide;
        });
        if (seen)
            continue;
        tried.push_back(peak);
        if (WholeOriginalFit fit = Refined(FinePicture(), fine_, fine_ / coarse_, small, marks, peak, settings_);
            !fit.fit.empty())
            fits.push_back(std::move(fit));
    }
    return fits;
}
