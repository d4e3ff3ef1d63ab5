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
    // Every picture the page shows at limits.minPictureSide natural pixels or more on
    // both sides (the main picture, the gallery, the description), in page order, each
    // URL once, at most limits.maxPictures. Icons and badges are smaller and left out.
    std::vector<std::string> pictures;
    // A log-in form is shown (a visible password field): the marketplace wants a log-in
    // before it shows the item.
    bool logInForm = false;
    // A check that a person is at the browser (a slider, a captcha) is shown.
    bool personCheck = false;
    // The shop the page shows, as far as it does.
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
