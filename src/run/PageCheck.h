#pragma once

#include <string>

class BrowserView;
class PageDriver;

// What the run needs to know of the marketplace page a browser shows.
struct PageFacts {
    // A log-in page: a visible password field and none of the complaint form's fields.
    bool logInPage = false;
    // The complaint image's upload button is there.
    bool uploadButton = false;
    // The form's first step (the link field or the complaint image's button) is there.
    bool firstStep = false;
    // The form's second step (the own link field or a proof upload button) is there.
    bool secondStep = false;
};
// Looks the form's elements up exactly as the run's actions do.
PageFacts InspectPage(const PageDriver& driver);

// Why the last load of the browser's page failed ("HTTP 500", or the engine's error
// text); empty when it loaded.
std::string LoadFailure(const BrowserView& browser);
// That failure may pass if the page is asked for again shortly (a server or connection error).
bool LoadFailurePasses(const BrowserView& browser);
// Loads of the main document the browser's page has started so far.
int LoadsStarted(const BrowserView& browser);

// The page's main message as one line: the text of its message element (an alert,
// ".msg", ".error", ".done", ...) or else of its main content, blanks collapsed, at
// most 120 characters.
std::string PageMessage(const PageDriver& driver);
