#include "find/FoundItem.h"

int VerdictRank(Verdict verdict)
{
    switch (verdict) {
    case Verdict::Copy: return 3;
    case Verdict::Suspect: return 2;
    case Verdict::Unrelated: return 1;
    case Verdict::Unreadable: return 0;
    }
    return 0;
}

VerdictCounts CountVerdicts(const std::vector<FoundItem>& items)
{
    VerdictCounts counts;
    for (const FoundItem& item : items) {
        counts.copies += item.match.verdict == Verdict::Copy;
        counts.suspects += item.match.verdict == Verdict::Suspect;
    }
    return counts;
}

bool ShownBefore(const FoundItem& a, const FoundItem& b)
{
    if (VerdictRank(a.match.verdict) != VerdictRank(b.match.verdict))
        return VerdictRank(a.match.verdict) > VerdictRank(b.match.verdict);
    if (a.match.similarity != b.match.similarity)
        return a.match.similarity > b.match.similarity;
    return a.itemNumber < b.itemNumber;
}
