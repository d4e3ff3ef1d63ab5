#pragma once

#include <opencv2/core.hpp>
#include <vector>

#include "match/MatchSettings.h"
#include "match/OriginalSet.h"

// Where one view of an original shows whole in a candidate (a cell of a collage, a framed
// or screenshot copy) at any size from wholeSmallest of the candidate up, found by
// correlating the detail of the whole view, its marks left out, with the candidate's at
// every place and size, then again finer around the best. For copies whose features pair
// with too little: a streaked or blurred original shown small keeps its detail but loses
// the corners features are made of. The geometry is fixed by all of the view's detail at
// once, so a mark or a small part alone cannot fix it.
struct WholeOriginalFit {
    cv::Mat fit;        // 2 x 3, candidate working pixels to the view's working pixels; empty: not found
    double score = 0;   // the correlation of the view's detail at that place, -1 to 1
};

// The places worth laying the view over at, best first: at most wholePlaces.
std::vector<WholeOriginalFit> FindWholeOriginal(const cv::Mat& candidateGrey, const PreparedOriginal& original, int view,
                                                const MatchSettings& settings);
