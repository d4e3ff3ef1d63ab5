#pragma once

#include <QByteArray>
#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QString>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/ItemNumbers.h"
#include "find/BrowsePace.h"
#include "find/FinderHost.h"
#include "find/ReadLimits.h"
#include "match/MatchResult.h"

class BrowserCookies;
class MatchEngine;
class PictureFetcher;
struct FetchedPicture;
struct ListingItem;

// Where a search looks, each optional: the keyword search for these words, the search
// by picture with each original, the listing the seller has open in the finder's
// browser. Listing pages read per source: 1 to 10 (next pages followed).
struct FinderSources {
    std::string keywords;
    bool imageSearch = false;
    bool currentPage = false;
    int pages = 3;
};
// The marketplace's search pages: keywordUrl with "{q}" standing for the words.
struct FinderSettings {
    std::string keywordUrl;
    std::string imageUrl;
};
// Items shown but never ticked: the seller's own item (its number, or its link), those
// in the complaint history and those already in the link box.
struct FinderExclusions {
    std::string ownItem;
    ItemNumberSet complained;
    ItemNumberSet inBox;
};
struct FinderLimits {
    int pageGapMs = 1000; // page loads at least this far apart, as a person browses
    int fetchesAtOnce = 4;
    qint64 pictureBytes = 10 << 20;
    int fetchMs = 30000;
    ReadLimits read;
    // How long the search-by-picture page's chooser waits for the original.
    int chooserWaitMs = 10000;
};

// The keyword search's address: pattern with every "{q}" replaced by the words,
// percent-encoded UTF-8.
std::string KeywordSearchUrl(const std::string& pattern, const std::string& words);

// The finder's search: reads the listings of each source in the finder's browser, fetches
// every listed item's picture beside the browser and matches it with the originals; an
// item whose listing picture is 疑似 or 盗图 has its item page read and every picture
// there matched too. An item's verdict is that of its best picture.
class FinderSearch {
public:
    explicit FinderSearch(FinderHost& host, FinderLimits limits = {});
    ~FinderSearch();
    FinderSearch(const FinderSearch&) = delete;
    FinderSearch& operator=(const FinderSearch&) = delete;

    // The whole search; returns when it is over or stopped. Runs on the interface thread
    // with events running (like the complaint run); matching and fetching run on worker threads.
    void Run(const std::vector<QString>& originals, const FinderSources& sources, const FinderSettings& settings,
             const FinderExclusions& exclusions);
    // Ends the search at once (pending fetches and matches cancelled).
    void Stop();
    bool Running() const { return running_; }
    // Every item so far, best similarity first.
    std::vector<FoundItem> Items() const;

private:
    struct Candidate {
        FoundItem item;
        std::string listingPicture;
        std::set<std::string> pictures; // every URL fetched for it, each once
        bool scored = false;            // a picture of it was read (any verdict but 无法读取)
        bool judged = false;            // a picture of it has a verdict at all
        bool itemPageQueued = false;
    };

    // Sources.
    void ReadListings(std::string url, int pages, bool shownAlready);
    bool SearchByPicture(const QString& original, const std::string& pageUrl);
    void ReadItemPage(const std::string& itemNumber);
    // Candidates and their pictures.
    void AddCandidate(const ListingItem& listed, const std::string& listingPage);
    ItemMark MarkOf(const std::string& itemNumber) const;
    void FetchAndMatch(const std::string& itemNumber, const std::string& url, const std::string& referer);
    void OnFetched(const std::string& itemNumber, const std::string& url, const FetchedPicture& picture);
    void OnJudged(const std::string& itemNumber, const std::string& url, MatchResult result, const QImage& thumbnail,
                  const QByteArray& bytes = {});
    // Waits, events running, until the page gap since the last load has passed; false when stopped.
    std::string Load(const std::string& url);
    // Runs events until ms have passed, something was judged (ms < 0: only that), or a stop.
    void ReportProgress();
    void Finish();

    FinderHost& host_;
    const FinderLimits limits_;
    ReadLimits read_;
    bool running_ = false;
    bool stopped_ = false;
    FinderExclusions exclusions_;
    std::string ownItem_;
    std::unique_ptr<MatchEngine> engine_;
    std::unique_ptr<PictureFetcher> fetcher_;
    // The profile's cookies; a copy of the search's own only when the profile has none.
    QPointer<BrowserCookies> cookies_;
    std::unique_ptr<BrowserCookies> ownCookies_;
    std::map<std::string, Candidate> candidates_;
    std::deque<std::string> itemPagesDue_;
    std::vector<QFuture<MatchResult>> matches_;
    FinderProgress progress_;
    BrowsePace pace_;
    // Where the match watchers live; gone with the search, taking pending results along.
    std::unique_ptr<QObject> receiver_;
};
