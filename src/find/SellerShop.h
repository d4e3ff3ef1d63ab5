#pragma once

#include <string>

// The shop a listing item or an item page shows, as far as the page tells: a link to the
// shop, the seller's (or shop's) id, its name. Any part may be empty.
struct SellerShop {
    std::string id;
    std::string link;
    std::string name;

    bool Known() const { return !id.empty() || !link.empty(); }
    bool operator==(const SellerShop&) const = default;
};
