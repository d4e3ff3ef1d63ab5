/*
 * Supports showing and tallying found items. It ranks verdicts, gives each mark its text, counts
 * likely copies apart from marked ones, and sets the display order by rank, then similarity, then
 * item number.
 */
#include "find/FoundItem.h"

int VerdictRank(Verdict verdict)
{
    switch (verdict) {
    case Verdict::Copy: return 3;
    case Verdict::Suspect: return 2;
    case Verdict::Unrelated: return 1;
    case Verdict::Unreadable: return 0;
    }
    // Only a value outside the four listed verdicts reaches this line, and it ranks lowest, like
    // Unreadable.
    return 0;
}

const char* ItemMarkText(ItemMark mark)
{
    switch (mark) {
    case ItemMark::OwnItem: return "自己的商品";
    case ItemMark::Complained: return "已投诉";
    case ItemMark::InBox: return "已在列表中";
    case ItemMark::AuthorisedShop: return "授权店铺";
    case ItemMark::OwnShop: return "我的店铺";
    case ItemMark::None: break;
    }
    return "";
}

VerdictCounts CountVerdicts(const std::vector<FoundItem>& items)
{
    VerdictCounts counts;
    for (const FoundItem& item : items) {
        const bool likely = item.match.verdict == Verdict::Copy || item.match.verdict == Verdict::Suspect;
        // A marked Copy or Suspect counts only as marked, so copies, suspects and marked add up to
        // the likely items; marked Unrelated or Unreadable items count nowhere.
        if (likely && item.mark != ItemMark::None) {
            ++counts.marked;
            continue;
        }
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
    // Ties break on the item number as a string, so "9" comes after "10".
    return a.itemNumber < b.itemNumber;
}
