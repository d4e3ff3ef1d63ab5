#pragma once

// How far the finder's page readers go on one page. Every wait has a limit, so a page
// that keeps changing, never finishes loading or never ends still gives an answer.
struct ReadLimits {
    // A page load, from the request to its end.
    int loadMs = 30000;
    // Scrolling a page to its end, all steps together.
    int scrollMs = 60000;
    int maxScrollSteps = 300;
    // One scroll step lasts until the page has drawn it and at least this long, time for
    // the page's scroll handlers (some run only every so often).
    int stepMs = 100;
    // How long a step may take to be drawn, and how long pictures still loading may hold
    // the end of the page beyond endQuietMs.
    int settleMs = 4000;
    // At the end of the page, how long nothing may change before it counts as the end:
    // long enough for a page to fetch the items it appends there.
    int endQuietMs = 1500;
    // How often a page is looked at while it settles.
    int lookMs = 50;
    // Each page script's answer.
    int scriptMs = 5000;
    // Item pages: pictures smaller than this on either side (icons, badges) are no
    // product pictures; at most this many are taken.
    int minPictureSide = 200;
    int maxPictures = 30;
};
