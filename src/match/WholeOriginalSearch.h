#pragma once

#include <opencv2/core.hpp>
#include <vector>

#include "match/MatchSettings.h"
#include "match/OriginalSet.h"

// A place where one view of an original shows whole in a candidate.
struct WholeOriginalFit {
    cv::Mat fit;      // 2 x 3, candidate working pixels to the view's working pixels
    double score = 0; // the correlation of the view's detail at that place, -1 to 1
};

// Looks for views of originals whole in one candidate (a cell of a collage, a framed or
// screenshot copy) at any size from wholeSmallest of the candidate up, by correlating the
// detail of the whole view, its marks left out, with the candidate's at every place and
// size, then again finely around the best. For copies whose features pair with too
// little: a streaked or blurred original shown small keeps its detail but loses the
// corners features are made of. The geometry is fixed by all of the view's detail at
// once, so a mark or a small part alone cannot fix it. The candidate's detail is made
// once for every view looked for.
class WholeOriginalSearch {
public:
    // `candidateGrey` and `settings` must outlive the search.
    WholeOriginalSearch(const cv::Mat& candidateGrey, const MatchSettings& settings);

    // The places worth laying the view over at, best first: at most wholePlaces.
    std::vector<WholeOriginalFit> Find(const PreparedOriginal& original, int view);

private:
    const cv::Mat& FinePicture();

    const cv::Mat& grey_;
    const MatchSettings& settings_;
    double coarse_ = 1; // search pixels per candidate working pixel, coarsely
    double fine_ = 1;   // and finely
    cv::Mat coarsePicture_; // empty: the candidate is too thin to search
    cv::Mat finePicture_;   // made when a place is first refined
};
