// The complaint history's item numbers and the link filter on any page text and
// link list: every item number is ASCII digits without leading zeros, and each link
// ends up kept, dropped (its item number is in the history) or left out as blank, in
// its order.
//
// Input: the history page's text, then a zero byte and the link list. Both are taken
// as UTF-8 with broken sequences replaced, as the page and the link box deliver them.

#include <QString>

#include "FuzzSupport.h"
#include "base/TextCodec.h"
#include "base/ItemNumbers.h"
#include "run/RunText.h"

namespace {
const std::string CrLf = "\r\n";

bool IsNumber(const std::string& item)
{
    if (item.empty() || (item.size() > 1 && item.front() == '0'))
        return false;
    for (const char c : item)
        if (c < '0' || c > '9')
            return false;
    return true;
}

std::string AsText(const std::string& bytes)
{
    return FromQt(QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

void CheckFilter(const std::string& links, const ItemNumberSet& complained)
{
    const LinkFilterResult result = FilterLinks(links, complained);
    const std::vector<std::string> kept = SplitCrLf(result.kept);
    FUZZ_CHECK(result.kept.empty() || result.kept.ends_with(CrLf), "kept " + Quoted(result.kept));
    std::size_t k = 0;
    std::size_t d = 0;
    for (const std::string& link : SplitCrLf(links)) {
        if (IsBlankLine(link))
            continue;
        const std::string item = ItemNumberOfLink(link);
        FUZZ_CHECK(item.empty() || IsNumber(item), "item of link " + Quoted(link) + ": " + Quoted(item));
        auto detail = [&] { return "link " + Quoted(link) + " of " + Quoted(links); };
        if (!item.empty() && complained.contains(item)) {
            FUZZ_CHECK(d < result.dropped.size() && result.dropped[d++] == link, detail());
        } else {
            FUZZ_CHECK(k < kept.size() && kept[k++] == link, detail());
        }
    }
    FUZZ_CHECK(k == kept.size() && d == result.dropped.size(), "more links out than in: " + Quoted(links));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::size_t zero = input.find('\0');
    const std::string page = AsText(input.substr(0, zero));
    const std::string links = zero == std::string::npos ? std::string() : AsText(input.substr(zero + 1));
    const ItemNumberSet items = ComplainedItemNumbers(page);
    for (const std::string& item : items)
        FUZZ_CHECK(IsNumber(item), "item " + Quoted(item) + " of " + Quoted(page));
    CheckFilter(links, items);
    return 0;
}
