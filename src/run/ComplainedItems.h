#pragma once

#include <string>

#include "base/ItemNumbers.h"

class RunControl;
class RunHost;

// What the complaint history page gave.
struct ComplaintHistory {
    ItemNumberSet items;       // the item numbers listed there
    bool logInPage = false;    // the marketplace asked to log in instead
    std::string loadFailure;   // why the page did not load; empty when it did
};

// Loads the complaint history page into the host's browser and reads it.
ComplaintHistory ReadComplainedItems(RunHost& host, const RunControl& control);
