#pragma once

// Script pieces that find the shop a part of a page shows; a set of function declarations
// to put ahead of a reading script's body, after UrlFunctionsScript (and ItemPartsScript
// for pageShop).
//
// A seller's number (sellerId, seller_id, userId, user_id, userNumberId, user_number_id,
// data-seller-id) is given as it is; a shop's number (shopId, shop_id, data-shop-id) as
// "shop:<number>", so the two are never taken one for the other.
//
// shopIn(root): {id, link, name} of the shop shown inside root (a listing's card): a link
// to a shop (a shop<digits>. host, /shop.htm, or a seller's or shop's number in its query,
// and no item number), an element carrying the seller's or shop's number, a hidden field,
// or (root being the page's body) the page's configuration; the name from that link's
// words or an element whose class names a shop's name. Empty strings where it does not tell.
//
// pageShop(parts): the shop of the item page shown, parts being itemParts(…): the seller
// as the page's configuration or its seller fields state it, then the first shop link of
// the page; nothing inside another item's card, a link to another item or a promoted
// block counts.
extern const char* const ShopFunctionsScript;
