#pragma once

#include <QString>
#include <string>
#include <vector>

#include "base/ItemNumbers.h"
#include "find/FinderHost.h"
#include "find/FoundItem.h"
#include "find/ReadLimits.h"

struct FinderSources {
    std::string keywords;
    bool imageSearch = false;
    bool currentPage = false;
    int pages = 3;
};
struct FinderSettings {
    std::string keywordUrl;
    std::string imageUrl;
};
struct FinderExclusions {
    std::string ownItem;
    ItemNumberSet complained;
    ItemNumberSet inBox;
};
struct FinderLimits {
    int pageGapMs = 1000;
    int fetchesAtOnce = 4;
    qint64 pictureBytes = 10 << 20;
    int fetchMs = 30000;
    ReadLimits read;
};
class FinderSearch {
public:
    explicit FinderSearch(FinderHost& host, FinderLimits limits = {});
    ~FinderSearch();
    void Run(const std::vector<QString>& originals, const FinderSources& sources, const FinderSettings& settings,
             const FinderExclusions& exclusions);
    void Stop();
    bool Running() const;
    std::vector<FoundItem> Items() const;

private:
    FinderHost& host_;
    FinderLimits limits_;
    bool running_ = false;
};
