#pragma once

#include <vector>

#include "match/MatchSettings.h"
#include "match/OriginalSet.h"
#include "match/PictureFeatures.h"

// One view of an original worth the full comparison with a candidate.
struct Lead {
    int original = -1;
    int view = 0;
    float votes = 0;
    int fitting = 0; // of the index's pairs of the view, those one geometry fits
};

// The views a candidate gets the full comparison with, at most settings.shortlist: all
// of them when there are that few. Otherwise the candidate's features vote for the views
// they are near to in the index, and of the rerankViews views with most votes, those
// whose pairs in the index one similarity transform fits best (the view with most votes
// among them). Votes alone favour the originals with most plain or blurred area, whose
// grain every candidate's plain areas meet, while a copy shown small (a cell of a
// collage, a screenshot) gives its own original few votes but pairs that agree.
std::vector<Lead> Shortlist(const PictureFeatures& features, const OriginalSet& originals, const MatchSettings& settings);
