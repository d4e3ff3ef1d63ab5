#pragma once

#include <string>

#include "find/RecheckItem.h"

class BrowserView;

struct RecheckProgress {
    int checked = 0; // links with an outcome
    int total = 0;   // links to look at
};

// What a re-check needs of the window it runs in; the finder window gives it its
// browser, so a re-check and a search share the pace and the log-in.
class RecheckHost {
public:
    virtual ~RecheckHost() = default;
    virtual BrowserView& Browser() = 0;
    virtual void ItemRechecked(const RecheckItem& item) = 0;
    virtual void Progress(const RecheckProgress& progress) = 0;
    // One line for the window's status (Chinese).
    virtual void Status(const std::string& line) = 0;
};
