#pragma once

#include <QString>

class BrowserView;

// The built-in start page: the three steps to a run and where the reports and logs
// are kept (the real folders of this user), as HTML.
QString StartPageHtml();

// The browser area starts on the maker's banner page; when that page cannot be loaded
// (no network, a host that does not resolve or refuses, an error answer), the built-in
// start page takes its place instead of the engine's error page. Only the load under
// way when this is called counts: whatever the view loads after it shows as it is.
void ShowStartPageIfLoadFails(BrowserView& view);
