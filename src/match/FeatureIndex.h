#pragma once

#include <array>
#include <cstdint>
#include <opencv2/core.hpp>
#include <vector>

struct MatchSettings;
class QThreadPool;

// A feature of a query near an indexed feature: the query's row, the view, and the
// view's row.
struct IndexMatch {
    int query = 0;
    int view = 0;
    int feature = 0;
};

// All originals' features, all views together, in an inverted file: a vocabulary of
// binary words learnt from the features themselves (two levels of k-majority
// clustering) and, per word, the features that fall in it with 128 bits of their
// descriptor. A candidate's feature looks in its nearest words only, so its cost grows
// with the features of a word, a small share of the catalogue, and memory is 22 bytes a
// feature. Built once, read by any number of threads.
class FeatureIndex {
public:
    FeatureIndex() = default;
    // views[k]: the descriptors of view k (rows of 32 bytes); an empty Mat for none.
    FeatureIndex(const std::vector<cv::Mat>& views, const MatchSettings& settings, QThreadPool* pool);

    // For each view, the votes of `query`'s rows: a row votes for the views that hold a
    // feature near it in its nearest words (within signatureBits of the 128 kept), each
    // such view getting an equal share of one vote, so a feature many originals show
    // alike counts for little. With `matches`, also every near feature met, by view.
    std::vector<float> Votes(const cv::Mat& query, std::vector<IndexMatch>* matches = nullptr) const;

    std::size_t Words() const { return starts_.empty() ? 0 : starts_.size() - 1; }
    // Memory held, in bytes.
    std::size_t Bytes() const;

private:
    using Descriptor = std::array<std::uint64_t, 4>;
    // The word of a descriptor and the next nearest words under the same first-level word.
    void NearestWords(const Descriptor& d, int* words, int count) const;

    std::size_t viewCount_ = 0;
    int branches_ = 0;       // per level
    int nearestWords_ = 1;
    int signatureBits_ = 0;
    std::vector<Descriptor> centres_; // first level, then branches_ per first-level word
    // Per word w, its features are postings starts_[w] to starts_[w + 1].
    std::vector<std::uint32_t> starts_;
    // Per posting, the first half of the feature's descriptor.
    std::vector<std::array<std::uint64_t, 2>> signatures_;
    std::vector<std::uint32_t> viewOf_;
    std::vector<std::uint16_t> rowOf_; // the feature's row in its view
};
