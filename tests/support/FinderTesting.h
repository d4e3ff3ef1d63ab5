#pragma once

#include <string>
#include <vector>

#include "browser/HtmlDocument.h"
#include "find/ItemPageReader.h"
#include "find/ListingReader.h"
#include "find/ReadLimits.h"

class BrowserView;

// The finder's page loading and reading, waited for: a test's own step, never the
// program's. Each waits (events running) until the answer came or limitMs passed; an
// answer that does not come within limitMs fails the test (an empty page is an answer).

// "" once loaded, else why not ("HTTP 404", "页面加载超时", "没有回答" when nothing came).
std::string LoadPageAndWait(BrowserView& view, const std::string& url, const ReadLimits& limits = {},
                            int limitMs = 90000);
ListingPage ReadListing(const DocumentRef& document, const ReadLimits& limits = {}, int limitMs = 120000);
ListingPage ReadListingAsShown(const DocumentRef& document, int limitMs = 30000);
ItemPage ReadItemPage(const DocumentRef& document, const ReadLimits& limits = {}, int limitMs = 120000);
// Only the pictures of an item page.
std::vector<std::string> ReadItemPictures(const DocumentRef& document, const ReadLimits& limits = {});
