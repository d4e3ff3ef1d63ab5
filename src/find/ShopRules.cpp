#include "find/ShopRules.h"

#include "base/ItemNumbers.h"
#include "cases/ShopKey.h"

namespace {

ShopKeys KeysOf(const SellerShop& shop)
{
    // The name alone tells no shop for sure: two shops may share one.
    return ShopKeysOf(ShopRef{shop.id, shop.link, {}});
}

} // namespace

ShopRules::ShopRules(std::string ownItem, ShopTest own, ShopTest authorised, bool anyShops)
    : ownItem_(ItemNumberOfLink(ownItem)), own_(std::move(own)), authorised_(std::move(authorised)), anyShops_(anyShops)
{
}

void ShopRules::SetOwnItem(const std::string& itemNumberOrLink)
{
    ownItem_ = ItemNumberOfLink(itemNumberOrLink);
}

void ShopRules::AddOwnShop(const SellerShop& shop)
{
    if (shop.Known())
        ownShops_.push_back(shop);
}

bool ShopRules::SameShop(const SellerShop& a, const SellerShop& b)
{
    const ShopKeys x = KeysOf(a), y = KeysOf(b);
    for (const std::string& key : {x.first, x.second})
        if (!key.empty() && (key == y.first || key == y.second))
            return true;
    return false;
}

ItemMark ShopRules::MarkOf(const std::string& itemNumber, const SellerShop& shop) const
{
    if (!ownItem_.empty() && ItemNumberOfLink(itemNumber) == ownItem_)
        return ItemMark::OwnItem;
    if (!shop.Known())
        return ItemMark::None;
    for (const SellerShop& mine : ownShops_)
        if (SameShop(shop, mine))
            return ItemMark::OwnShop;
    if (own_ && own_(shop))
        return ItemMark::OwnShop;
    if (authorised_ && authorised_(shop))
        return ItemMark::AuthorisedShop;
    return ItemMark::None;
}

bool ShopRules::ShopSettled(const SellerShop& shop) const
{
    if (ownShopPending_)
        return false;
    if (!AnyShops())
        return true;
    // The seller's shops are known by their sellers' numbers: a shop's own number or host
    // says nothing of its seller, so only a seller's number settles whose shop it is.
    const ShopKeys keys = ShopKeysOf(ShopRef{shop.id, shop.link, shop.name});
    return keys.first.starts_with("id:") || keys.second.starts_with("id:");
}

bool ShopRules::MayFile(const std::string& itemNumber, const SellerShop& shop) const
{
    return MarkOf(itemNumber, shop) == ItemMark::None && ShopSettled(shop);
}
