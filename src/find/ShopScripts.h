#pragma once

// Script pieces that find the shop a part of a page shows; a set of function declarations
// to put ahead of a reading script's body, after UrlFunctionsScript.
//
// shopIn(root): {id, link, name} of the shop shown inside root: a link to a shop (a
// shop<digits>. host, /shop.htm, or a user_id / seller_id / shop_id value, and no item
// number), an element carrying data-seller-id or data-shop-id, a hidden field or a page
// configuration naming the seller's id; the name from that link's words or an element
// whose class names a shop's name. Empty strings where the page does not tell.
extern const char* const ShopFunctionsScript;
