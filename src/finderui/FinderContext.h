#pragma once

#include <QString>
#include <functional>
#include <string>
#include <vector>

class CaseBook;
class WatchKeeper;

// What the finder window needs of the program around it.
struct FinderContext {
    std::string configPath;                          // cfg.ini
    QString dataDirectory;                           // where finds/, rechecks/ and evidence/ are kept
    std::function<std::string()> linkBoxText;        // the main window's link box
    std::function<void(const std::string&)> setLinkBoxText;
    std::function<std::vector<std::string>()> setImages; // the originals it starts with
    std::function<std::string()> myLink;             // the seller's own item link, as the main window has it now
    CaseBook* book = nullptr;                        // the seller's case book; none: nothing is recorded
    std::function<void(const std::string&)> log;     // a line for the day's log file; none: not logged
    WatchKeeper* watches = nullptr;                  // the program's watches; none: no 监控 tab
};
