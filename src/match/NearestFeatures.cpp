/*
 * Finds each query descriptor's two nearest train descriptors by brute force. It copies every
 * 32-byte row into four 64-bit words and sums the bit counts of their XORs. Each query keeps the
 * smallest and second smallest distances.
 */
#include "match/NearestFeatures.h"

#include <bit>
#include <cstdint>
#include <cstring>

namespace {

constexpr int DescriptorWords = 4; // 32 bytes

struct Words {
    std::uint64_t w[DescriptorWords];
};

std::vector<Words> AsWords(const cv::Mat& descriptors)
{
    std::vector<Words> words(static_cast<std::size_t>(descriptors.rows));
    for (int r = 0; r < descriptors.rows; ++r)
        std::memcpy(words[static_cast<std::size_t>(r)].w, descriptors.ptr(r), sizeof(Words));
    return words;
}

// Built twice where the compiler can: with the processor's bit-count instruction, and
// without it for processors that lack it; the loader picks one.
#if defined(__GNUC__) && defined(__x86_64__) && !defined(__SANITIZE_ADDRESS__)
__attribute__((target_clones("popcnt", "default")))
#endif
void Search(const Words* query, std::size_t queries, const Words* train, std::size_t trains, NearestPair* out)
{
    for (std::size_t q = 0; q < queries; ++q) {
        const Words& a = query[q];
        NearestPair best;
        for (std::size_t t = 0; t < trains; ++t) {
            const Words& b = train[t];
            const int bits = std::popcount(a.w[0] ^ b.w[0]) + std::popcount(a.w[1] ^ b.w[1]) +
                             std::popcount(a.w[2] ^ b.w[2]) + std::popcount(a.w[3] ^ b.w[3]);
            // With distances 10, 5, 7 in train order, row 0 is nearest first. Then row 1 becomes
            // nearest and row 0 second, and row 2 (7) replaces row 0 as second. A tie keeps the
            // earlier row, because only a strictly smaller distance replaces it.
            if (bits < best.nearestBits) {
                best.second = best.nearest;
                best.secondBits = best.nearestBits;
                best.nearestBits = bits;
                best.nearest = static_cast<int>(t);
            } else if (bits < best.secondBits) {
                best.secondBits = bits;
                best.second = static_cast<int>(t);
            }
        }
        out[q] = best;
    }
}

} // namespace

std::vector<NearestPair> NearestFeatures(const cv::Mat& query, const cv::Mat& train)
{
    // Empty inputs pass; with no train rows each result keeps -1 and 257, above the largest
    // possible distance of 256.
    CV_Assert(query.empty() || (query.type() == CV_8U && query.cols == 32));
    CV_Assert(train.empty() || (train.type() == CV_8U && train.cols == 32));
    std::vector<NearestPair> out(static_cast<std::size_t>(query.rows));
    const std::vector<Words> q = AsWords(query);
    const std::vector<Words> t = AsWords(train);
    Search(q.data(), q.size(), t.data(), t.size(), out.data());
    return out;
}
