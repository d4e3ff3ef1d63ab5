// Stand-ins until the search flow lands: they let the window build alone.
#include "find/FinderSearch.h"
#include "find/FindsFile.h"
FinderSearch::FinderSearch(FinderHost& host, FinderLimits limits) : host_(host), limits_(limits) {}
FinderSearch::~FinderSearch() = default;
void FinderSearch::Run(const std::vector<QString>&, const FinderSources&, const FinderSettings&, const FinderExclusions&) {}
void FinderSearch::Stop() {}
bool FinderSearch::Running() const { return running_; }
std::vector<FoundItem> FinderSearch::Items() const { return {}; }
QString SaveFinds(const QString&, const std::vector<FoundItem>&, const QDateTime&, QString*) { return {}; }
