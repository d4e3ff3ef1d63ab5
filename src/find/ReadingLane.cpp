/*
 * Builds the four page workers of one lane over a single browser view, the listing and item
 * readers sharing its document each with their own limits, and lets Cancel stop them all and give
 * back the lane's turn at the pace.
 */
#include "find/ReadingLane.h"

#include "base/TextCodec.h"
#include "browser/BrowserPage.h"
#include "browser/BrowserView.h"
#include "find/BrowsePace.h"

ReadingLane::ReadingLane(BrowserView& browser, BrowsePace& pace, const ReadLimits& listingLimits,
                         const ReadLimits& itemLimits)
    : view(browser), loader(browser, listingLimits), listing(DocumentRef(browser.View()), listingLimits),
      item(DocumentRef(browser.View()), itemLimits), upload(browser, pace, listingLimits)
{
}

void ReadingLane::Cancel(BrowsePace& pace)
{
    loader.Cancel();
    listing.Cancel();
    item.Cancel();
    upload.Cancel();
    pace.Withdraw(&turns);
    busy = false;
}

std::string ReadingLane::Here() const
{
    return view.Page() ? FromQt(view.Page()->url().toString()) : std::string();
}
