#pragma once

#include <array>
#include <cstdint>
#include <opencv2/core.hpp>
#include <vector>

// The originals' features, all views together, indexed by each 16-bit part of their
// descriptors, so a candidate's feature meets only the few that agree with it
// somewhere instead of every feature of every original. Two descriptors of one
// place seldom differ in more than a sixth of their bits, so one of their sixteen
// parts is most often the same in both; unrelated ones share a part by chance alone.
// Built once, read by any number of threads.
class FeatureIndex {
public:
    FeatureIndex() = default;
    // views[k]: the descriptors of view k (rows of 32 bytes); an empty Mat for none.
    explicit FeatureIndex(const std::vector<cv::Mat>& views);

    // For each view, how many of `query`'s rows have their nearest indexed feature in it,
    // within `nearestBits` and clearly nearer (`ratio`) than any other the index turns up.
    std::vector<int> Votes(const cv::Mat& query, int nearestBits, float ratio) const;

private:
    static constexpr int Parts = 16;
    static constexpr int Buckets = 1 << 16;
    std::size_t viewCount_ = 0;
    // Per indexed feature: its descriptor and its view.
    std::vector<std::array<std::uint64_t, 4>> descriptors_;
    std::vector<std::uint32_t> viewOf_;
    // Per part, the features whose part has each value: starts_[part][value] to starts_[part][value + 1].
    std::vector<std::vector<std::uint32_t>> starts_;
    std::vector<std::vector<std::uint32_t>> members_;
};
