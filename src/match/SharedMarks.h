#pragma once

#include <opencv2/core.hpp>
#include <vector>

struct MatchSettings;
struct PreparedPicture;
class QThreadPool;

// The seller's marks (a watermark, a logo, a shop's name) on each original: regions in
// which the original shows features that many other originals show alike, at the same
// place and the same size. Features that several originals of one shoot share (the same
// product, backdrop or texture) are not marks: they sit at other places, or at other
// sizes, or cover more of the picture than a mark does.
//
// Each original is compared with a fixed number of references spread over the catalogue,
// and only with their features near the same place, so the work grows with the number
// of originals, not with its square. pictures[i] is null for an unreadable original.
// Returns per original the marks' outlines in its view 0's working pixels.
std::vector<std::vector<std::vector<cv::Point2f>>> FindSharedMarks(const std::vector<const PreparedPicture*>& pictures,
                                                                   const MatchSettings& settings, QThreadPool* pool);
