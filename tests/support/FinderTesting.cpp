#include "FinderTesting.h"

#include <optional>

#include "TestSupport.h"
#include "find/PageLoader.h"

std::string LoadPageAndWait(BrowserView& view, const std::string& url, const ReadLimits& limits, int limitMs)
{
    PageLoader loader(view, limits);
    std::optional<std::string> result;
    loader.Load(url, [&result](const std::string& problem) { result = problem; });
    if (!WaitUntil([&] { return result.has_value(); }, limitMs))
        return "没有回答";
    return *result;
}

ListingPage ReadListing(const DocumentRef& document, const ReadLimits& limits, int limitMs)
{
    ListingReader reader(document, limits);
    std::optional<ListingPage> result;
    reader.Read({}, [&result](const ListingPage& page) { result = page; });
    WaitUntil([&] { return result.has_value(); }, limitMs);
    return result.value_or(ListingPage{});
}

ListingPage ReadListingAsShown(const DocumentRef& document, int limitMs)
{
    ListingReader reader(document);
    std::optional<ListingPage> result;
    reader.ReadAsShown([&result](const ListingPage& page) { result = page; });
    WaitUntil([&] { return result.has_value(); }, limitMs);
    return result.value_or(ListingPage{});
}

ItemPage ReadItemPage(const DocumentRef& document, const ReadLimits& limits, int limitMs)
{
    ItemPageReader reader(document, limits);
    std::optional<ItemPage> result;
    reader.Read([&result](const ItemPage& page) { result = page; });
    WaitUntil([&] { return result.has_value(); }, limitMs);
    return result.value_or(ItemPage{});
}

std::vector<std::string> ReadItemPictures(const DocumentRef& document, const ReadLimits& limits)
{
    return ReadItemPage(document, limits).pictures;
}
