#pragma once

#include <QObject>

#include "find/ItemPageReader.h"
#include "find/ListingReader.h"
#include "find/PageLoader.h"
#include "find/PictureSearchUpload.h"

class BrowsePace;
class BrowserView;

// One of the finder's browsers with what loads and reads pages in it, for one search or
// re-check; busy while a step of it is under way there.
struct ReadingLane {
    ReadingLane(BrowserView& browser, BrowsePace& pace, const ReadLimits& listingLimits, const ReadLimits& itemLimits);
    // Drops the step under way: its load, its reading, its turn at the pace.
    void Cancel(BrowsePace& pace);
    // The address the browser shows now.
    std::string Here() const;

    BrowserView& view;
    PageLoader loader;
    ListingReader listing;
    ItemPageReader item;
    PictureSearchUpload upload;
    // The context of this lane's turns at the pace.
    QObject turns;
    bool busy = false;
};
