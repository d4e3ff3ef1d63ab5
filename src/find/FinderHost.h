#pragma once

#include <string>

#include "find/FoundItem.h"

class BrowserView;

struct FinderProgress {
    int pagesRead = 0;
    int picturesMatched = 0;
    int picturesWaiting = 0;
};

class FinderHost {
public:
    virtual ~FinderHost() = default;
    virtual BrowserView& Browser() = 0;
    virtual void ItemFound(const FoundItem& item) = 0;
    virtual void Progress(const FinderProgress& progress) = 0;
    virtual void Status(const std::string& line) = 0;
};
