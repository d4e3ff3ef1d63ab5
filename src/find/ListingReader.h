#pragma once

#include <QVariantMap>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "browser/HtmlDocument.h"
#include "find/PageScroller.h"
#include "find/SellerShop.h"
#include "find/ReadLimits.h"

// One item a listing page shows: its number, its link and its picture (both absolute
// URLs) and its title.
struct ListingItem {
    std::string itemNumber;
    std::string link;
    std::string picture;
    std::string title;
    SellerShop shop; // as its card shows it, as far as it does
    bool operator==(const ListingItem&) const = default;
};

struct ListingPage {
    // In the order the page shows them, one per item number.
    std::vector<ListingItem> items;
    // The next page of the listing, absolute; empty on the last page.
    std::string nextPage;
    // The page was scrolled to its end (else a limit came first and items may be missing).
    bool scrolledToEnd = false;
    // The page answered the reading script at all.
    bool read = false;
    // A log-in form is shown (a visible password field): the marketplace wants a log-in.
    bool logInForm = false;
};

// Reads a listing page (search results, a shop's items) without knowing its markup:
// every link whose URL carries an item number (ItemNumberOfLink) and that holds a
// picture is an item. Its picture is the largest that picture names in src, data-src,
// data-original, data-lazy-src or srcset; its title the link's text, else the text of
// another link to the same item, else the picture's alt or title. The next page is
// the link marked rel="next", else the link whose words are "下一页".
class ListingReader {
public:
    explicit ListingReader(DocumentRef document, ReadLimits limits = {});
    ~ListingReader();
    ListingReader(const ListingReader&) = delete;
    ListingReader& operator=(const ListingReader&) = delete;

    // Scrolls the shown page to its end first, so that lazy pictures and late items are
    // in, then reads it. On the way, each time the end is reached, `partial` gets the
    // items read so far whose picture is known (not a placeholder still standing in).
    // Nothing waits: `done` follows later.
    void Read(std::function<void(const ListingPage&)> partial, std::function<void(const ListingPage&)> done);
    // Reads the page as it stands, without scrolling.
    void ReadAsShown(std::function<void(const ListingPage&)> done);
    // Ends the reading; no callback follows.
    void Cancel();

private:
    DocumentRef document_;
    ReadLimits limits_;
    PageScroller scroller_;
    std::unique_ptr<QObject> context_;
};

// The reading script's answer as a listing; `knownPicturesOnly` leaves out items whose
// picture is only a loaded placeholder so far.
ListingPage ListingFromAnswer(const QVariant& answer, bool knownPicturesOnly = false);
// A shop as the page scripts give it ({id, link, name}).
SellerShop ShopOf(const QVariantMap& shop);
