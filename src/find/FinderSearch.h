#pragma once

#include <QPointer>
#include <QSize>
#include <QString>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/ItemNumbers.h"
#include "find/FinderHost.h"
#include "find/ReadingCrew.h"
#include "find/PictureFetcher.h"
#include "find/ReadLimits.h"
#include "find/ShopRules.h"

class BrowserCookies;
class BrowseLanes;
class BrowserView;
class ItemPageReader;
class ListingReader;
class MatchEngine;
class PageLoader;
class PictureJudge;
class PictureSearchUpload;
class QObject;
struct JudgedPicture;
struct ListingItem;
struct ListingPage;
struct ReadingLane;

// Where a search looks, each optional: the keyword search for these words, the search
// by picture with each original, the listing the seller has open in the finder's
// browser. Listing pages read per source: 1 to 10 (next pages followed).
struct FinderSources {
    std::string keywords;
    std::string pageUrl; // a listing or shop page to read (a watch's page)
    bool imageSearch = false;
    bool currentPage = false;
    int pages = 3;
    // The search by picture with the first so many originals only (every original is still
    // matched); 0: with all.
    int imageSearchMost = 0;
};
// The marketplace's search pages: keywordUrl with "{q}" standing for the words.
struct FinderSettings {
    std::string keywordUrl;
    std::string imageUrl;
};
// Items shown but never ticked: the seller's own item (its link, or its number) and the
// items of its shop, those in the complaint history, those already in the link box, and
// those of a shop the seller allowed to use their pictures or marked as their own. While
// there are such shops, a likely copy whose listing does not tell its shop waits for its
// item page to tell it before it is ticked (ShopRules).
struct FinderExclusions {
    std::string ownItem; // a link: its page is read for its shop unless the rules know that already
    ItemNumberSet complained;
    ItemNumberSet inBox;
    ShopRules rules;
    // Hears the own item's shop once its page has told it.
    std::function<void(const SellerShop&)> ownShopRead;
};
struct FinderLimits {
    FetchLimits fetch;
    // Listing pages wait at their end for the items they append late.
    ReadLimits listing;
    // Item pages append little at their end, and are many.
    ReadLimits item = ItemPageLimits();
    // A copy's item page is opened only where it can change the verdict or the evidence:
    // the listing's picture is 疑似, or 盗图 shown at less than evidenceSide pixels on its
    // longer side, or showing less than wholeCopyShare percent of the original (a crop, a
    // collage): the page may show it larger, or whole.
    int evidenceSide = 400;
    int wholeCopyShare = 80;
    // Where prepared originals are kept between searches (MatchCacheFolder); empty: nowhere.
    QString matchCache;

    static ReadLimits ItemPageLimits()
    {
        ReadLimits limits;
        limits.endQuietMs = 800;
        return limits;
    }
};

// The keyword search's address: pattern with every "{q}" replaced by the words,
// percent-encoded UTF-8.
std::string KeywordSearchUrl(const std::string& pattern, const std::string& words);

// The finder's search: reads the listings of each source in the finder's first browser,
// judges every listed item's picture beside the browsers (PictureJudge), and opens the
// item page of a likely copy where that page can change its verdict or evidence, in
// whichever browser is free, every picture there judged too. An item stands for its best
// picture (BetterPicture). Nothing waits: every step goes on from the pages' signals and
// answers, the pace's turns and the judge's answers, so a complaint run (or anything
// else on the interface thread) goes on at the same time.
class FinderSearch {
public:
    explicit FinderSearch(FinderHost& host, FinderLimits limits = {});
    ~FinderSearch();
    FinderSearch(const FinderSearch&) = delete;
    FinderSearch& operator=(const FinderSearch&) = delete;

    // Starts the search and returns at once; the host hears of items and progress as they
    // come, and SearchEnded at the end. The originals are taken as they are now.
    void Start(const std::vector<QString>& originals, const FinderSources& sources, const FinderSettings& settings,
               const FinderExclusions& exclusions);
    // Ends the search at once (pending loads, fetches and matches dropped); SearchEnded
    // follows before it returns.
    void Stop();
    bool Running() const { return running_; }
    // Every item so far, in the order they are shown.
    std::vector<FoundItem> Items() const;

private:
    struct Candidate {
        FoundItem item;
        std::set<std::string> pictures; // every URL judged for it, each once
        bool judged = false;        // a picture of it has a verdict at all
        bool itemPageQueued = false;
        bool itemPageRead = false;  // read, or given up
        int picturesPending = 0;
        bool Settled() const { return picturesPending == 0 && (!itemPageQueued || itemPageRead); }
    };
    struct Step {
        enum class Kind { Shown, Listing, PictureSearch, ItemPage, OwnItemPage } kind = Kind::Listing;
        std::string url;
        int page = 0; // listing pages: 0 for a source's first
        QString original;
        std::string itemNumber;
    };

    void Pump();
    void Begin(ReadingLane& lane, const Step& step);
    void LaneDone(ReadingLane& lane);
    void ReadListing(ReadingLane& lane, const Step& step);
    void ListingRead(ReadingLane& lane, const Step& step, const ListingPage& page);
    void ReadItemPage(ReadingLane& lane, const Step& step);
    void ReadOwnItemPage(ReadingLane& lane, const Step& step);
    void OwnShopSettled();
    void AddCandidate(const ListingItem& listed, const std::string& listingPage);
    ItemMark MarkOf(const std::string& itemNumber, const SellerShop& shop) const;
    void Judge(const std::string& itemNumber, const std::string& url, const std::string& referer);
    void Judged(const std::string& itemNumber, const JudgedPicture& picture);
    bool WorthItemPage(const Candidate& candidate);
    // The percentage of the original the match found in the picture.
    int ShareOfOriginal(const MatchResult& match);
    void ReportProgress();
    // The host hears of the item as it stands now.
    void Tell(Candidate& candidate);
    void Finish(bool stopped);

    FinderHost& host_;
    const FinderLimits limits_;
    bool running_ = false;
    FinderSources sources_;
    FinderSettings settings_;
    FinderExclusions exclusions_;
    ShopRules rules_;
    std::string ownItemLink_; // read for its shop; empty once it is under way or not needed
    ReadingCrew crew_;
    std::deque<Step> sourceSteps_;
    bool sourceUnderWay_ = false;
    std::deque<std::string> itemPagesDue_;
    std::map<std::string, Candidate> candidates_;
    FinderProgress progress_;
    FinderSummary summary_;
    std::map<QString, QSize> originalSizes_;
};
