#include "match/FeatureIndex.h"

#include <bit>
#include <cstring>

namespace {

using Descriptor = std::array<std::uint64_t, 4>;

int PartOf(const Descriptor& descriptor, int part)
{
    return static_cast<int>((descriptor[static_cast<std::size_t>(part / 4)] >> (16 * (part % 4))) & 0xFFFF);
}

Descriptor Read(const uchar* row)
{
    Descriptor d;
    std::memcpy(d.data(), row, sizeof(Descriptor));
    return d;
}

struct Nearest {
    int feature = -1;
    int bits = 257;
    int secondBits = 257;
};

// Built with the processor's bit-count instruction where it has one (see NearestFeatures).
#if defined(__GNUC__) && defined(__x86_64__) && !defined(__SANITIZE_ADDRESS__)
__attribute__((target_clones("popcnt", "default")))
#endif
void Meet(const Descriptor& mine, const std::uint32_t* members, std::uint32_t count, const Descriptor* all,
          std::vector<int>& metBy, int query, Nearest& nearest)
{
    for (std::uint32_t m = 0; m < count; ++m) {
        const std::uint32_t f = members[m];
        if (metBy[f] == query)
            continue;
        metBy[f] = query;
        const Descriptor& theirs = all[f];
        const int bits = std::popcount(mine[0] ^ theirs[0]) + std::popcount(mine[1] ^ theirs[1]) +
                         std::popcount(mine[2] ^ theirs[2]) + std::popcount(mine[3] ^ theirs[3]);
        if (bits < nearest.bits) {
            nearest.secondBits = nearest.bits;
            nearest.bits = bits;
            nearest.feature = static_cast<int>(f);
        } else if (bits < nearest.secondBits) {
            nearest.secondBits = bits;
        }
    }
}

} // namespace

FeatureIndex::FeatureIndex(const std::vector<cv::Mat>& views) : viewCount_(views.size())
{
    for (std::size_t v = 0; v < views.size(); ++v) {
        CV_Assert(views[v].empty() || (views[v].type() == CV_8U && views[v].cols == 32));
        for (int r = 0; r < views[v].rows; ++r) {
            descriptors_.push_back(Read(views[v].ptr(r)));
            viewOf_.push_back(static_cast<std::uint32_t>(v));
        }
    }
    starts_.assign(Parts, std::vector<std::uint32_t>(Buckets + 1, 0));
    members_.assign(Parts, std::vector<std::uint32_t>(descriptors_.size()));
    for (int part = 0; part < Parts; ++part) {
        std::vector<std::uint32_t>& starts = starts_[static_cast<std::size_t>(part)];
        for (const Descriptor& d : descriptors_)
            ++starts[static_cast<std::size_t>(PartOf(d, part)) + 1];
        for (std::size_t b = 0; b < Buckets; ++b)
            starts[b + 1] += starts[b];
        std::vector<std::uint32_t> next(starts.begin(), starts.end() - 1);
        for (std::size_t f = 0; f < descriptors_.size(); ++f) {
            const auto value = static_cast<std::size_t>(PartOf(descriptors_[f], part));
            members_[static_cast<std::size_t>(part)][next[value]++] = static_cast<std::uint32_t>(f);
        }
    }
}

std::vector<int> FeatureIndex::Votes(const cv::Mat& query, int nearestBits, float ratio) const
{
    std::vector<int> votes(viewCount_, 0);
    if (descriptors_.empty() || query.empty())
        return votes;
    CV_Assert(query.type() == CV_8U && query.cols == 32);
    // Which features this query row has met already (a feature may share several parts with it).
    std::vector<int> metBy(descriptors_.size(), -1);
    for (int q = 0; q < query.rows; ++q) {
        const Descriptor mine = Read(query.ptr(q));
        Nearest nearest;
        for (int part = 0; part < Parts; ++part) {
            const std::vector<std::uint32_t>& starts = starts_[static_cast<std::size_t>(part)];
            const auto value = static_cast<std::size_t>(PartOf(mine, part));
            Meet(mine, members_[static_cast<std::size_t>(part)].data() + starts[value], starts[value + 1] - starts[value],
                 descriptors_.data(), metBy, q, nearest);
        }
        if (nearest.feature >= 0 && nearest.bits <= nearestBits && nearest.bits < ratio * nearest.secondBits)
            ++votes[viewOf_[static_cast<std::size_t>(nearest.feature)]];
    }
    return votes;
}
