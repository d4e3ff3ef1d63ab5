#pragma once

#include <QPointer>
#include <QString>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "find/FiledComplaints.h"
#include "find/FinderSearch.h"
#include "find/PictureFetcher.h"
#include "find/PictureJudge.h"
#include "find/ReadLimits.h"
#include "find/ReadingCrew.h"
#include "find/RecheckHost.h"

class BrowserCookies;
class MatchEngine;
struct ItemPage;
struct ReadingLane;

struct RecheckLimits {
    FetchLimits fetch;
    ReadLimits read = FinderLimits::ItemPageLimits();
    // Where prepared originals are kept between searches (MatchCacheFolder); empty: nowhere.
    QString matchCache;
};

// Looks again at the items complaints were filed about, in the finder's browsers at the
// finder's pace: each item page is opened (a second time when it fails in passing), its
// pictures are read, fetched with the browser's cookies and matched with the seller's
// originals, and the item gets the outcome its page says (see RecheckOutcome). Only the
// item's own pictures count (ItemPage), never those it recommends. A log-in page stops
// the re-check whatever pictures it shows: the links not yet looked at are 未复查. Nothing waits: pages
// load and pictures are judged side by side, each step going on from a signal or a timer.
class RecheckSearch {
public:
    explicit RecheckSearch(RecheckHost& host, RecheckLimits limits = {});
    ~RecheckSearch();
    RecheckSearch(const RecheckSearch&) = delete;
    RecheckSearch& operator=(const RecheckSearch&) = delete;

    // Starts and returns at once. `originals` are the seller's, taken as they are now, with
    // the originals the links' evidence pictures were made from among them.
    // The filed links are taken as they are (tens of thousands are moved in, not copied).
    void Start(const std::vector<QString>& originals, std::vector<FiledComplaint> filed);
    // Ends the re-check at once; links under way get no outcome. RecheckEnded follows
    // before it returns.
    void Stop();
    bool Running() const { return running_; }
    // The links with an outcome so far, in the order asked.
    std::vector<RecheckItem> Items() const;

private:
    struct Link {
        RecheckItem item;
        bool done = false;
        int attempts = 0;
        int picturesWaiting = 0;
        int picturesRead = 0;
        int pictures = 0;
        std::string firstProblem;
        std::optional<JudgedPicture> best;
    };

    // The link's state, made when it is first looked at: a link waiting its turn is no
    // more than its filing.
    Link& LinkAt(int index);
    void Pump();
    void Check(ReadingLane& lane, int index);
    void Loaded(ReadingLane& lane, int index, const std::string& problem);
    void PageRead(ReadingLane& lane, int index, const ItemPage& page);
    void Judged(int index, const JudgedPicture& picture);
    void Conclude(int index, RecheckOutcome outcome, const std::string& reason);
    void LaneDone(ReadingLane& lane);
    void StopOnLogIn();
    void Finish(bool stopped);

    RecheckHost& host_;
    const RecheckLimits limits_;
    bool running_ = false;
    bool logInNeeded_ = false;
    ReadingCrew crew_;
    std::vector<FiledComplaint> filed_;
    std::map<int, Link> links_;
    std::deque<int> due_;
    int checked_ = 0;
};
