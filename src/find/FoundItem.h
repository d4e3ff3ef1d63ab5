#pragma once

#include <QImage>
#include <string>

#include "match/MatchResult.h"

enum class ItemMark { None, OwnItem, Complained, InBox };
struct FoundItem {
    std::string itemNumber, link, title;
    std::string listingPage;
    std::string pictureUrl;
    QImage picture;
    MatchResult match;
    ItemMark mark = ItemMark::None;
    bool ticked = false;
};
