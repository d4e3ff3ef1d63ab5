#pragma once

#include <QFuture>
#include <QPointer>
#include <QString>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "find/FiledComplaints.h"
#include "find/BrowsePace.h"
#include "find/PictureFetcher.h"
#include "find/ReadLimits.h"
#include "find/RecheckHost.h"
#include "match/MatchResult.h"

class BrowserCookies;
class MatchEngine;

struct RecheckLimits {
    int pageGapMs = 1000; // page loads at least this far apart, as the finder keeps them
    FetchLimits fetch;
    ReadLimits read;
};

// Looks again at the items complaints were filed about, one after the other in the
// finder's browser: each item page is opened (a second time when it fails in passing),
// its pictures are read, fetched with the browser's cookies and matched with the seller's
// originals, and the item gets one outcome (see RecheckOutcome).
class RecheckSearch {
public:
    explicit RecheckSearch(RecheckHost& host, RecheckLimits limits = {});
    ~RecheckSearch();
    RecheckSearch(const RecheckSearch&) = delete;
    RecheckSearch& operator=(const RecheckSearch&) = delete;

    // Runs on the interface thread with events running; returns when every link has its
    // outcome or the re-check was stopped. An item with an evidence picture
    // (evidenceFolder/<item number>.jpg) is matched with the original kept beside it
    // (EvidenceOriginal) as well.
    void Run(const std::vector<QString>& originals, const std::vector<FiledComplaint>& filed,
             const QString& evidenceFolder);
    // Ends the re-check at once; the link under way gets no outcome.
    void Stop();
    bool Running() const { return running_; }
    // The links looked at so far, in the order given.
    const std::vector<RecheckItem>& Items() const { return items_; }

private:
    struct Judged {
        std::string url;
        MatchResult match;
        QImage thumbnail;
    };

    // False when stopped before the item had its outcome.
    bool Check(const FiledComplaint& complaint, RecheckItem& item);
    void Judge(RecheckItem& item, const std::vector<std::string>& pictures, const std::string& page);
    MatchEngine& EngineFor(const std::string& itemNumber);
    void Finish();

    RecheckHost& host_;
    const RecheckLimits limits_;
    ReadLimits read_;
    bool running_ = false;
    bool stopped_ = false;
    std::vector<QString> originals_;
    QString evidenceFolder_;
    // Matching engines by the evidence original added to the seller's ("" for none).
    std::map<QString, std::unique_ptr<MatchEngine>> engines_;
    std::unique_ptr<PictureFetcher> fetcher_;
    QPointer<BrowserCookies> cookies_;
    std::unique_ptr<BrowserCookies> ownCookies_;
    std::vector<QFuture<MatchResult>> matches_;
    std::vector<Judged> judged_;
    int waitingPictures_ = 0;
    std::vector<RecheckItem> items_;
    BrowsePace pace_;
    std::unique_ptr<QObject> receiver_;
};
