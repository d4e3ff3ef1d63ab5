#include "base/ItemNumbers.h"

#include <string_view>

namespace {

const std::string_view HistoryMarker = "商品编号:";
const std::string_view FullWidthSpace = "　";
// Full-width digits are U+FF10..U+FF19: EF BC 90..99 in UTF-8.
constexpr unsigned char FullWidthLead0 = 0xEF, FullWidthLead1 = 0xBC, FullWidthZero = 0x90;

// The digit starting at text[at] (0-9), setting its byte length; -1 when there is none.
int DigitAt(std::string_view text, std::size_t at, std::size_t* length)
{
    const auto c = static_cast<unsigned char>(text[at]);
    if (c >= '0' && c <= '9') {
        *length = 1;
        return c - '0';
    }
    if (c == FullWidthLead0 && at + 2 < text.size() && static_cast<unsigned char>(text[at + 1]) == FullWidthLead1) {
        const auto last = static_cast<unsigned char>(text[at + 2]);
        if (last >= FullWidthZero && last <= FullWidthZero + 9) {
            *length = 3;
            return last - FullWidthZero;
        }
    }
    return -1;
}

// The byte length of a blank at text[at] (space, tab or full-width space), or 0.
std::size_t BlankAt(std::string_view text, std::size_t at)
{
    if (text[at] == ' ' || text[at] == '\t')
        return 1;
    return text.substr(at).starts_with(FullWidthSpace) ? FullWidthSpace.size() : 0;
}

// The digits from `at` on, as an ASCII number without leading zeros; `end` receives
// where they stop. Empty when no digit starts there.
std::string DigitsAt(std::string_view text, std::size_t at, std::size_t* end)
{
    std::string number;
    std::size_t length = 0;
    for (int digit; at < text.size() && (digit = DigitAt(text, at, &length)) >= 0; at += length)
        number += static_cast<char>('0' + digit);
    const std::size_t firstNonZero = number.find_first_not_of('0');
    if (!number.empty())
        number.erase(0, firstNonZero == std::string::npos ? number.size() - 1 : firstNonZero);
    *end = at;
    return number;
}

std::string_view Trimmed(std::string_view text)
{
    std::size_t b = 0;
    while (b < text.size()) {
        const std::size_t blank = BlankAt(text, b);
        if (!blank)
            break;
        b += blank;
    }
    std::size_t e = text.size();
    while (e > b) {
        if (text[e - 1] == ' ' || text[e - 1] == '\t')
            --e;
        else if (e - b >= FullWidthSpace.size() &&
                 text.substr(e - FullWidthSpace.size(), FullWidthSpace.size()) == FullWidthSpace)
            e -= FullWidthSpace.size();
        else
            break;
    }
    return text.substr(b, e - b);
}

// The whole text as a number when it is digits only; empty otherwise.
std::string WholeNumber(std::string_view text)
{
    std::size_t end = 0;
    std::string number = DigitsAt(text, 0, &end);
    return end == text.size() ? number : std::string();
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i])
            return false;
    }
    return true;
}

} // namespace

ItemNumberSet ComplainedItemNumbers(const std::string& pageText)
{
    ItemNumberSet numbers;
    const std::string_view text = pageText;
    for (std::size_t at = text.find(HistoryMarker); at != std::string_view::npos;
         at = text.find(HistoryMarker, at)) {
        at += HistoryMarker.size();
        while (at < text.size()) {
            const std::size_t blank = BlankAt(text, at);
            if (!blank)
                break;
            at += blank;
        }
        std::size_t end = at;
        std::string number = DigitsAt(text, at, &end);
        if (!number.empty())
            numbers.insert(std::move(number));
        at = end;
    }
    return numbers;
}

std::string ItemNumberOfLink(const std::string& line)
{
    const std::string_view link = Trimmed(line);
    if (std::string number = WholeNumber(link); !number.empty())
        return number;
    std::size_t rest = 0;
    if (StartsWithNoCase(link, "http://"))
        rest = 7;
    else if (StartsWithNoCase(link, "https://"))
        rest = 8;
    else
        return {};
    std::string_view url = link.substr(rest);
    url = url.substr(0, url.find('#'));
    const std::size_t question = url.find('?');
    if (question == std::string_view::npos)
        return {};
    std::string_view query = url.substr(question + 1);
    while (!query.empty()) {
        const std::size_t amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        if (StartsWithNoCase(pair, "id="))
            return WholeNumber(pair.substr(3));
    }
    return {};
}
