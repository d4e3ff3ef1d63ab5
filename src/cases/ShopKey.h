#pragma once

#include <string>

#include "cases/CaseEvents.h"

// One key per shop, however a page or the seller writes it, so its cases count
// together and an authorised shop is known again. A seller's number and a shop's number
// are two different numbers of a marketplace: each has keys of its own.
// - a number (ASCII or full-width digits, leading zeros not counting) is the seller's:
//   "id:<number>"; "shop:<number>" is a shop's: "shop:<number>";
// - a link (http, https, "//host…", a bare "host.tld/…", or a path "/…") whose query has
//   a value of digits under user_id, seller_id, user_number_id, userNumberId or sellerId
//   (any letter case, "_" not counting) is "id:<that number>", the first such; else one
//   under shop_id or shopId is "shop:<that number>";
// - else a link whose host is shop<digits>.… is "shop:<digits>";
// - else the link itself, normalised: "link:" + host in lower case without "www." and
//   port + path without a trailing "/" + the query's items sorted, tracking items (spm,
//   scm, utm_*) dropped; scheme and "#" part do not count;
// - anything else (text with blanks, another scheme) has no key: empty.
std::string ShopKeyOf(const std::string& linkOrId);

// The keys of a shop as a page shows it. The first is the one its cases count under:
// its id's, else its link's, else "name:<name>" when neither is known. The second is
// its link's when that differs from the first, so a shop authorised by its link is
// known again on a page that also shows its id.
struct ShopKeys {
    std::string first, second;
};
ShopKeys ShopKeysOf(const ShopRef& shop);
