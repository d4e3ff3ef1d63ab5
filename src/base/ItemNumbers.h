#pragma once

#include <string>
#include <unordered_set>

// Item numbers: which marketplace item a history entry or a link is about.
//
// A number is compared as a number: full-width digits count as their ASCII twins and
// leading zeros do not count ("００７" and "7" are the same item).
using ItemNumberSet = std::unordered_set<std::string>;

// The item number of every entry of the history page's visible text: the digits that
// follow "商品编号:", with blanks (half- or full-width) allowed between the two,
// whatever date or text comes after. Entries without digits there are skipped.
ItemNumberSet ComplainedItemNumbers(const std::string& pageText);

// The item number of one line of the link box, or empty when it has none:
// - a line that is only digits once blanks around it are trimmed is that number;
// - an http or https link (any host) has the value of its first query parameter named
//   "id" (in any letter case), when that value is digits only; the "#" part is ignored.
// Anything else (a short link, other text, "id=" empty or not digits) has none.
std::string ItemNumberOfLink(const std::string& line);
