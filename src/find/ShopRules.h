#pragma once

#include <functional>
#include <string>
#include <vector>

#include "find/FoundItem.h"
#include "find/SellerShop.h"

// Whose items the seller may complain about, by item and by shop: never their own item,
// never one of their own shops (the shop of their own item, those they mark 我的店铺),
// never a shop they allowed to use their pictures. While any such shop exists, an item
// whose shop is not known yet might be one of theirs: it waits for its shop before it is
// ticked or handed over. No window is involved: the finder, the link box and the case
// book all ask this.
class ShopRules {
public:
    using ShopTest = std::function<bool(const SellerShop&)>;

    ShopRules() = default;
    // ownItem: the seller's own item number; own and authorised test a known shop (either
    // may be empty); anyShops: whether the seller has any own or authorised shop at all.
    ShopRules(std::string ownItem, ShopTest own, ShopTest authorised, bool anyShops);

    void SetOwnItem(const std::string& itemNumberOrLink);
    // The shop read from the seller's own item's page: one of their own from now on.
    void AddOwnShop(const SellerShop& shop);
    const std::vector<SellerShop>& OwnShopsRead() const { return ownShops_; }
    // While the own item's shop is being read, no shop is settled: any could be that one.
    void SetOwnShopPending(bool pending) { ownShopPending_ = pending; }
    bool OwnShopPending() const { return ownShopPending_; }

    // OwnItem, OwnShop, AuthorisedShop or None; the item number as the link box compares it.
    ItemMark MarkOf(const std::string& itemNumber, const SellerShop& shop) const;
    // The shop is known well enough to file against: it is known, or the seller has no
    // shop it could turn out to be.
    bool ShopSettled(const SellerShop& shop) const;
    // Not marked and its shop settled.
    bool MayFile(const std::string& itemNumber, const SellerShop& shop) const;
    bool AnyShops() const { return anyShops_ || !ownShops_.empty() || ownShopPending_; }

    // Whether two views of a shop are the same shop (any of their keys alike).
    static bool SameShop(const SellerShop& a, const SellerShop& b);

private:
    std::string ownItem_;
    ShopTest own_;
    ShopTest authorised_;
    bool anyShops_ = false;
    bool ownShopPending_ = false;
    std::vector<SellerShop> ownShops_;
};
