#include "find/BrowseLanes.h"

#include "browser/BrowserView.h"

void BrowseLanes::Add(BrowserView& view)
{
    views_.push_back(&view);
    pace_.Watch(view.Page());
}
