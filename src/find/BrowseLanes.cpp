/*
 * Keeps the lanes' views in the order added, lane 0 first, and puts each added view's page under
 * the shared pace.
 */
#include "find/BrowseLanes.h"

#include "browser/BrowserView.h"
#include "find/MatchEngineKeeper.h"

BrowseLanes::BrowseLanes(int gapMs) : pace_(gapMs), engines_(std::make_unique<MatchEngineKeeper>()) {}

BrowseLanes::~BrowseLanes() = default;

void BrowseLanes::Add(BrowserView& view)
{
    views_.push_back(&view);
    pace_.Watch(view.Page());
}
