#pragma once

#include <functional>

// How far the finder's page readers go on one page. Every wait has a limit, so a page
// that keeps changing, never finishes loading or never ends still gives an answer.
struct ReadLimits {
    // A page load, from the request to its end.
    int loadMs = 30000;
    // Scrolling a page to its end, all steps together.
    int scrollMs = 60000;
    int maxScrollSteps = 300;
    // After one scroll step: how long the page may take to settle, and how long it must
    // stay unchanged (no picture near the view still loading, no new content) to count
    // as settled.
    int settleMs = 4000;
    int quietMs = 250;
    // At the end of the page, how long nothing may change before it counts as the end:
    // long enough for a page to fetch the items it appends there.
    int endQuietMs = 1500;
    // How often a settling page is looked at.
    int lookMs = 50;
    // Each page script's answer.
    int scriptMs = 5000;
    // Item pages: pictures smaller than this on either side (icons, badges) are no
    // product pictures; at most this many are taken.
    int minPictureSide = 200;
    int maxPictures = 30;
    // Asked between steps and looks: true ends the reading at once (the search was stopped).
    std::function<bool()> cancelled;

    bool Cancelled() const { return cancelled && cancelled(); }
};
