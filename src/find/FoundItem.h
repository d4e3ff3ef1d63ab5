#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <string>
#include <vector>

#include "find/SellerShop.h"
#include "match/MatchResult.h"

// Why an item is not the seller's to complain about, though it is still matched and
// shown: the seller's own item, one already in the complaint history, one already in
// the link box, one of a shop the seller allowed to use their pictures, one of the
// seller's own shops.
enum class ItemMark { None, OwnItem, Complained, InBox, AuthorisedShop, OwnShop };
// "自己的商品", "已投诉", "已在列表中", "授权店铺", "我的店铺"; "" for None.
const char* ItemMarkText(ItemMark mark);

// One item the finder has looked at, with the verdict on its best picture.
struct FoundItem {
    std::string itemNumber, link, title;
    std::string listingPage; // the page that listed it (the referrer of its pictures)
    SellerShop shop;         // its shop, as its listing or item page shows it
    std::string pictureUrl;  // the candidate picture that scored best (the listing's, or one of the item page's)
    QImage picture;          // that picture, scaled to at most 160 px a side, for the window's table
    QSize pictureSize;       // that picture's own size
    // That picture's bytes as fetched, for its evidence picture: kept only when it is 疑似
    // or 盗图, so a search over many unrelated items does not hold all their pictures.
    QByteArray pictureBytes;
    QDateTime foundAt;       // when that picture was judged
    MatchResult match;       // the best picture's verdict; match.originalName is the original's path
    ItemMark mark = ItemMark::None;
    // 盗图, not marked, and its shop settled (ShopRules): ticked for the complaint list.
    bool ticked = false;
    // No picture of it is being judged any more and its item page, if it is read, has
    // been: what the search says of it stands (until another listing shows it again).
    bool settled = false;
};

// 盗图 3, 疑似 2, 无关 1, 无法读取 0: how strongly a verdict says copy.
int VerdictRank(Verdict verdict);

// How many of the items are 盗图 and 疑似.
// The copies and suspects to complain about; those marked (the seller's own item, one
// complained about, ...) are counted apart.
struct VerdictCounts {
    int copies = 0;
    int suspects = 0;
    int marked = 0;
};
VerdictCounts CountVerdicts(const std::vector<FoundItem>& items);

// The order found items are shown and saved in: 盗图 before 疑似 before 无关 before 无法读取,
// then the more alike first, then by item number.
bool ShownBefore(const FoundItem& a, const FoundItem& b);
