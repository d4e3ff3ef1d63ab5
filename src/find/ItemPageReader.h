#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "browser/HtmlDocument.h"
#include "find/PageScroller.h"
#include "find/ReadLimits.h"
#include "find/SellerShop.h"

// What an item page shows.
struct ItemPage {
    // The item's own pictures (its main pictures, its gallery, its description's) at
    // limits.minPictureSide natural pixels or more on both sides, in page order, each URL
    // once, at most limits.maxPictures. Icons and badges are smaller and left out, and so
    // is every picture of another item, a shop or a promoted block the page shows beside
    // it (recommendations, 看了又看, 猜你喜欢, 店铺推荐, 推广), told from links and structure.
    std::vector<std::string> pictures;
    // The item's own pictures, drawn at least that large, that the browser could not load
    // (a picture host's refusal): their size is unknown, their reason the fetch's to tell.
    // Together with `pictures`, at most limits.maxPictures.
    std::vector<std::string> unloaded;
    // A log-in form is shown (a visible password field): the marketplace wants a log-in
    // before it shows the item.
    bool logInForm = false;
    // A check that a person is at the browser (a slider, a captcha) is shown.
    bool personCheck = false;
    // The item's seller as the page states it (its configuration or seller fields, then
    // its shop link), never a shop of another item's card or a promoted block.
    SellerShop shop;
    // The page answered the reading script at all.
    bool read = false;
};

// Reads an item page without knowing its markup. Nothing waits: the answer follows later.
class ItemPageReader {
public:
    explicit ItemPageReader(DocumentRef document, ReadLimits limits = {});
    ~ItemPageReader();
    ItemPageReader(const ItemPageReader&) = delete;
    ItemPageReader& operator=(const ItemPageReader&) = delete;

    // Scrolls the shown page to its end first, so that lazy pictures have loaded.
    void Read(std::function<void(const ItemPage&)> done);
    // Ends the reading; `done` is not called.
    void Cancel();

private:
    DocumentRef document_;
    ReadLimits limits_;
    PageScroller scroller_;
    std::unique_ptr<QObject> context_;
};
