#pragma once

#include <opencv2/core.hpp>
#include <vector>

// For each row of `query`, its nearest and second nearest rows of `train` by Hamming
// distance (32-byte ORB descriptors). OpenCV's matcher compares one pair per call
// through its tracing and a byte table on the generic x86-64 build Debian ships, which
// made matching a candidate against 20 originals take most of a second; this loop
// compares 64 bits per instruction where the processor can.
struct NearestPair {
    int nearest = -1;
    int second = -1;
    int nearestBits = 257;
    int secondBits = 257;
};
std::vector<NearestPair> NearestFeatures(const cv::Mat& query, const cv::Mat& train);
