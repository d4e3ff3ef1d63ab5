#pragma once

#include <string>

constexpr const char* HistoryPagePath = "/support/main/picViewHistory.htm";

// Loads the complaint history page into MainBrowser and returns the item numbers
// found there, each followed by "\r\n"; empty when the page shows none (or cannot
// be read, e.g. the log-in form).
std::string ReadComplainedItems();
