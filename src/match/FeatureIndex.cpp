/*
 * Builds a searchable index of 256-bit binary descriptors drawn from many views and tells which
 * views hold features near a query's. The constructor samples the features evenly, clusters them
 * into top-level centres and then into leaves under each, gives every feature its nearest leaf
 * word, and lays the features out word by word into starts_ and the parallel posting arrays. Votes
 * sends each query row to its nearest words, compares only the 128-bit signatures there with Scan,
 * and shares one vote among the distinct views met. All index state is written in the constructor
 * and only read afterwards.
 */
#include "match/FeatureIndex.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <random>

#include "match/MatchSettings.h"
#include "match/ParallelLoop.h"

namespace {

using Descriptor = std::array<std::uint64_t, 4>;

// Copies the row's 32 bytes into four words with memcpy, so a row at any alignment can be read.
Descriptor Read(const uchar* row)
{
    Descriptor d;
    std::memcpy(d.data(), row, sizeof(Descriptor));
    return d;
}

// Built with the processor's bit-count instruction where it has one (see NearestFeatures).
#if defined(__GNUC__) && defined(__x86_64__) && !defined(__SANITIZE_ADDRESS__)
#define POPCNT_CLONES __attribute__((target_clones("popcnt", "default")))
#else
#define POPCNT_CLONES
#endif

// Hamming distance over all 256 bits to each centre. bestBits starts at 257, one above the largest
// possible distance, so the first centre is always taken and a tie keeps the lower index. With
// count 0 it returns 0 and reports 257 bits.
POPCNT_CLONES int Nearest(const Descriptor& d, const Descriptor* centres, int count, int* bits = nullptr)
{
    int best = 0, bestBits = 257;
    for (int c = 0; c < count; ++c) {
        const Descriptor& e = centres[c];
        const int b = std::popcount(d[0] ^ e[0]) + std::popcount(d[1] ^ e[1]) + std::popcount(d[2] ^ e[2]) +
                      std::popcount(d[3] ^ e[3]);
        if (b < bestBits) {
            bestBits = b;
            best = c;
        }
    }
    if (bits)
        *bits = bestBits;
    return best;
}

using Signature = std::array<std::uint64_t, 2>;

// The postings from `from` to `to` within `within` bits of `mine`.
POPCNT_CLONES void Scan(const Signature* signatures, std::uint32_t from, std::uint32_t to, const Descriptor& mine,
                        int within, std::vector<std::uint32_t>& met)
{
    // Only the first two words are compared because a signature keeps just that half; postings are
    // appended in index order.
    for (std::uint32_t p = from; p < to; ++p) {
        if (std::popcount(signatures[p][0] ^ mine[0]) + std::popcount(signatures[p][1] ^ mine[1]) <= within)
            met.push_back(p);
    }
}

// k-majority: each centre becomes the bitwise majority of the samples nearest to it.
std::vector<Descriptor> Cluster(const std::vector<Descriptor>& samples, int k, int rounds, std::mt19937& random,
                                QThreadPool* pool)
{
    std::vector<Descriptor> centres;
    // With no samples every centre is all zeros. Otherwise the first k centres are shuffled
    // samples, taken again from the start (modulo) when there are fewer samples than k, so some
    // centres then start out equal.
    if (samples.empty())
        return std::vector<Descriptor>(static_cast<std::size_t>(k), Descriptor{});
    std::vector<std::size_t> order(samples.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::shuffle(order.begin(), order.end(), random);
    for (int c = 0; c < k; ++c)
        centres.push_back(samples[order[static_cast<std::size_t>(c) % order.size()]]);
    std::vector<int> owner(samples.size());
    for (int round = 0; round < rounds; ++round) {
        // Samples are assigned in blocks of 1024 so each worker writes only its own range of
        // owner: 2500 samples make 3 blocks, the last holding 452.
        const int blocks = static_cast<int>((samples.size() + 1023) / 1024);
        ParallelLoop(pool, blocks, [&](int block) {
            const std::size_t end = std::min(samples.size(), static_cast<std::size_t>(block + 1) * 1024);
            for (std::size_t i = static_cast<std::size_t>(block) * 1024; i < end; ++i)
                owner[i] = Nearest(samples[i], centres.data(), k);
        });
        std::vector<std::array<int, 256>> ones(static_cast<std::size_t>(k));
        std::vector<int> members(static_cast<std::size_t>(k), 0);
        for (auto& o : ones)
            o.fill(0);
        for (std::size_t i = 0; i < samples.size(); ++i) {
            auto& o = ones[static_cast<std::size_t>(owner[i])];
            ++members[static_cast<std::size_t>(owner[i])];
            for (std::size_t word = 0; word < 4; ++word) {
                for (std::uint64_t bits = samples[i][word]; bits; bits &= bits - 1)
                    ++o[word * 64 + static_cast<std::size_t>(std::countr_zero(bits))];
            }
        }
        for (int c = 0; c < k; ++c) {
            const int n = members[static_cast<std::size_t>(c)];
            if (n == 0)
                continue; // keeps its place; an empty word costs nothing
            Descriptor d{};
            for (int bit = 0; bit < 256; ++bit) {
                // A bit is set only when more than half the members have it: 3 of 5 sets it, 2 of
                // 4 leaves it clear.
                if (2 * ones[static_cast<std::size_t>(c)][static_cast<std::size_t>(bit)] > n)
                    d[static_cast<std::size_t>(bit / 64)] |= std::uint64_t{1} << (bit % 64);
            }
            centres[static_cast<std::size_t>(c)] = d;
        }
    }
    return centres;
}

} // namespace

FeatureIndex::FeatureIndex(const std::vector<cv::Mat>& views, const MatchSettings& settings, QThreadPool* pool)
    : viewCount_(views.size()), nearestWords_(std::max(1, settings.nearestWords)), signatureBits_(settings.signatureBits)
{
    // The features are read where they are, never copied whole: at thousands of originals
    // a copy would be the largest thing the engine ever holds.
    std::vector<std::size_t> firstOf(views.size() + 1, 0);
    for (std::size_t v = 0; v < views.size(); ++v) {
        // Each view must be rows of 32 bytes and at most 65536 rows, so every row index fits the
        // 16-bit rowOf_.
        CV_Assert(views[v].empty() || (views[v].type() == CV_8U && views[v].cols == 32 && views[v].rows <= 65536));
        // firstOf is a running total: views of 3, 0 and 5 rows give {0, 3, 3, 8}.
        firstOf[v + 1] = firstOf[v] + static_cast<std::size_t>(views[v].rows);
    }
    const std::size_t total = firstOf.back();
    const auto at = [&](std::size_t i) {
        // upper_bound finds the view holding global feature i and steps over empty views: with {0,
        // 3, 3, 8}, i = 3 lands at index 3, giving view 2, row 0.
        const std::size_t v = static_cast<std::size_t>(std::upper_bound(firstOf.begin(), firstOf.end(), i) - firstOf.begin()) - 1;
        return Read(views[v].ptr(static_cast<int>(i - firstOf[v])));
    };
    const long wanted = std::clamp(static_cast<long>(total) / std::max(1, settings.wordFeatures),
                                   static_cast<long>(settings.fewestWords), static_cast<long>(settings.mostWords));
    // The word count is about total / wordFeatures, clamped, then rounded up to a square so both
    // levels branch alike: 1,000,000 features at 100 a word ask for 10,000 words, which gives 100
    // branches when that lies within the clamp.
    branches_ = std::max(2, static_cast<int>(std::ceil(std::sqrt(static_cast<double>(wanted)))));
    const int words = branches_ * branches_;

    // The vocabulary, from an even sample of the features (fixed seed: the same originals
    // give the same words).
    std::mt19937 random(7);
    const std::size_t sampleSize = std::min(total, static_cast<std::size_t>(words) * static_cast<std::size_t>(settings.trainingPerWord));
    std::vector<Descriptor> sample;
    sample.reserve(sampleSize);
    for (std::size_t i = 0; i < sampleSize; ++i)
        sample.push_back(at(i * total / std::max<std::size_t>(1, sampleSize)));
    std::vector<Descriptor> top = Cluster(sample, branches_, settings.trainingRounds, random, pool);
    std::vector<std::vector<Descriptor>> parts(static_cast<std::size_t>(branches_));
    // Each sample goes to its nearest top centre, so the leaves under a centre are learnt from its
    // own samples; a centre with no samples gets all-zero leaves.
    for (const Descriptor& d : sample)
        parts[static_cast<std::size_t>(Nearest(d, top.data(), branches_))].push_back(d);
    sample = {};
    centres_ = top;
    // centres_ holds the branches_ top centres first, then branches_ leaves for each of them, so
    // leaf c of top centre t is word t * branches_ + c.
    centres_.resize(static_cast<std::size_t>(branches_ + words));
    ParallelLoop(pool, branches_, [&](int b) {
        // Each branch has its own generator seeded from its index, so the result does not depend
        // on thread order. The inner clustering runs on this thread because the branches already
        // run in parallel.
        std::mt19937 own(static_cast<unsigned>(b) + 11);
        std::vector<Descriptor> leaves = Cluster(parts[static_cast<std::size_t>(b)], branches_, settings.trainingRounds, own, nullptr);
        std::copy(leaves.begin(), leaves.end(), centres_.begin() + branches_ + static_cast<std::ptrdiff_t>(b) * branches_);
    });
    parts = {};

    // The inverted file.
    std::vector<std::uint32_t> wordOf(total);
    // Every feature gets its single nearest word. Views run in parallel, and each writes only its
    // own slice of wordOf.
    ParallelLoop(pool, static_cast<int>(views.size()), [&](int v) {
        const cv::Mat& view = views[static_cast<std::size_t>(v)];
        for (int r = 0; r < view.rows; ++r) {
            int word = 0;
            NearestWords(Read(view.ptr(r)), &word, 1);
            wordOf[firstOf[static_cast<std::size_t>(v)] + static_cast<std::size_t>(r)] = static_cast<std::uint32_t>(word);
        }
    });
    starts_.assign(static_cast<std::size_t>(words) + 1, 0);
    for (const std::uint32_t w : wordOf)
        ++starts_[w + 1];
    // Counts land one place ahead and are then summed into start offsets: words [2, 0, 2] out of 3
    // words give counts {0, 1, 0, 2}, then starts {0, 1, 1, 3}, so word 2 holds postings 1 to 3.
    for (std::size_t w = 0; w < static_cast<std::size_t>(words); ++w)
        starts_[w + 1] += starts_[w];
    std::vector<std::uint32_t> next(starts_.begin(), starts_.end() - 1);
    signatures_.resize(total);
    viewOf_.resize(total);
    rowOf_.resize(total);
    for (std::size_t v = 0; v < views.size(); ++v) {
        for (int r = 0; r < views[v].rows; ++r) {
            // next is each word's write cursor. Filling views and rows in order keeps each word's
            // postings sorted by view, then by row.
            const std::uint32_t place = next[wordOf[firstOf[v] + static_cast<std::size_t>(r)]]++;
            std::memcpy(signatures_[place].data(), views[v].ptr(r), sizeof(Signature));
            viewOf_[place] = static_cast<std::uint32_t>(v);
            rowOf_[place] = static_cast<std::uint16_t>(r);
        }
    }
}

void FeatureIndex::NearestWords(const Descriptor& d, int* words, int count) const
{
    const int top = Nearest(d, centres_.data(), branches_);
    const Descriptor* leaves = centres_.data() + branches_ + static_cast<std::ptrdiff_t>(top) * branches_;
    if (count == 1) {
        words[0] = top * branches_ + Nearest(d, leaves, branches_);
        return;
    }
    // The `count` nearest leaves under the nearest first-level word.
    std::vector<std::pair<int, int>> ranked;
    ranked.reserve(static_cast<std::size_t>(branches_));
    // Every leaf under the nearest top word is ranked by its distance; leaves under other top
    // words are never considered.
    for (int c = 0; c < branches_; ++c) {
        int bits = 0;
        Nearest(d, leaves + c, 1, &bits);
        ranked.emplace_back(bits, c);
    }
    // Pairs sort by distance, then by leaf index. count must not exceed branches_, and Votes keeps
    // to that by capping it.
    std::partial_sort(ranked.begin(), ranked.begin() + count, ranked.end());
    for (int k = 0; k < count; ++k)
        words[k] = top * branches_ + ranked[static_cast<std::size_t>(k)].second;
}

std::vector<float> FeatureIndex::Votes(const cv::Mat& query, std::vector<IndexMatch>* matches) const
{
    std::vector<float> votes(viewCount_, 0.0f);
    if (matches)
        matches->clear();
    if (starts_.empty() || query.empty() || signatures_.empty())
        return votes;
    CV_Assert(query.type() == CV_8U && query.cols == 32);
    const int looked = std::min(nearestWords_, branches_);
    std::vector<int> words(static_cast<std::size_t>(looked));
    std::vector<std::uint32_t> met, views;
    for (int q = 0; q < query.rows; ++q) {
        const Descriptor mine = Read(query.ptr(q));
        NearestWords(mine, words.data(), looked);
        met.clear();
        for (const int w : words)
            Scan(signatures_.data(), starts_[static_cast<std::size_t>(w)], starts_[static_cast<std::size_t>(w) + 1], mine, signatureBits_, met);
        if (met.empty())
            continue;
        views.clear();
        for (const std::uint32_t p : met) {
            views.push_back(viewOf_[p]);
            if (matches)
                matches->push_back({q, static_cast<int>(viewOf_[p]), static_cast<int>(rowOf_[p])});
        }
        std::sort(views.begin(), views.end());
        // Only distinct views get a share: a row meeting postings of views 4, 4 and 9 gives 0.5
        // each to views 4 and 9, while matches still lists all three postings.
        views.erase(std::unique(views.begin(), views.end()), views.end());
        const float share = 1.0f / static_cast<float>(views.size());
        for (const std::uint32_t v : views)
            votes[v] += share;
    }
    return votes;
}

std::size_t FeatureIndex::Bytes() const
{
    return centres_.size() * sizeof(Descriptor) + starts_.size() * sizeof(std::uint32_t) +
           signatures_.size() * sizeof(Signature) + viewOf_.size() * sizeof(std::uint32_t) +
           rowOf_.size() * sizeof(std::uint16_t);
}
