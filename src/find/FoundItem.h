#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <string>

#include "match/MatchResult.h"

// Why an item is not the seller's to complain about, though it is still matched and
// shown: the seller's own item, one already in the complaint history, one already in
// the link box.
enum class ItemMark { None, OwnItem, Complained, InBox };

// One item the finder has looked at, with the verdict on its best picture.
struct FoundItem {
    std::string itemNumber, link, title;
    std::string listingPage; // the page that listed it (the referrer of its pictures)
    std::string pictureUrl;  // the candidate picture that scored best (the listing's, or one of the item page's)
    QImage picture;          // that picture, scaled to at most 160 px a side, for the window's table
    // That picture's bytes as fetched, for its evidence picture: kept only when it is 疑似
    // or 盗图, so a search over many unrelated items does not hold all their pictures.
    QByteArray pictureBytes;
    QDateTime foundAt;       // when that picture was judged
    MatchResult match;       // the best picture's verdict; match.originalName is the original's path
    ItemMark mark = ItemMark::None;
    bool ticked = false;     // 盗图 and not marked: ticked for the complaint list
};
