#include "FinderTesting.h"

#include <gtest/gtest.h>
#include <optional>

#include "TestSupport.h"
#include "find/PageLoader.h"

std::string LoadPageAndWait(BrowserView& view, const std::string& url, const ReadLimits& limits, int limitMs)
{
    PageLoader loader(view, limits);
    std::optional<std::string> result;
    loader.Load(url, [&result](const std::string& problem) { result = problem; });
    if (!WaitUntil([&] { return result.has_value(); }, limitMs)) {
        ADD_FAILURE() << "the page did not load within " << limitMs << " ms: " << url;
        return "没有回答";
    }
    return *result;
}

ListingPage ReadListing(const DocumentRef& document, const ReadLimits& limits, int limitMs)
{
    ListingReader reader(document, limits);
    std::optional<ListingPage> result;
    reader.Read({}, [&result](const ListingPage& page) { result = page; });
    if (!WaitUntil([&] { return result.has_value(); }, limitMs))
        ADD_FAILURE() << "the listing page was not read within " << limitMs << " ms";
    return result.value_or(ListingPage{});
}

ListingPage ReadListingAsShown(const DocumentRef& document, int limitMs)
{
    ListingReader reader(document);
    std::optional<ListingPage> result;
    reader.ReadAsShown([&result](const ListingPage& page) { result = page; });
    if (!WaitUntil([&] { return result.has_value(); }, limitMs))
        ADD_FAILURE() << "the listing page was not read as shown within " << limitMs << " ms";
    return result.value_or(ListingPage{});
}

ItemPage ReadItemPage(const DocumentRef& document, const ReadLimits& limits, int limitMs)
{
    ItemPageReader reader(document, limits);
    std::optional<ItemPage> result;
    reader.Read([&result](const ItemPage& page) { result = page; });
    if (!WaitUntil([&] { return result.has_value(); }, limitMs))
        ADD_FAILURE() << "the item page was not read within " << limitMs << " ms";
    return result.value_or(ItemPage{});
}

std::vector<std::string> ReadItemPictures(const DocumentRef& document, const ReadLimits& limits)
{
    return ReadItemPage(document, limits).pictures;
}
