/*
 * Carries out one watch at a time through the finder window: a search by keywords, pictures or
 * page, or a re-check of the filed cases that are due. Run stores the finished callback and a
 * fresh run_ token, then hands the work to the window's search or re-check tab. The callbacks
 * given to those tabs hold a weak_ptr to run_ and do nothing once it has expired. End and Stop
 * both drop run_, finds_ and the callback, so each run reports at most one outcome. New copies
 * from a search get their evidence saved and are marked New; after a re-check, the cases due for
 * refiling are marked DueRefile.
 */
#include "finderui/FinderWatchRunner.h"

#include <QFileInfo>
#include <QTableView> // RecheckTab.h holds one in a QPointer

#include "base/ProgramSettings.h"
#include "base/TextCodec.h"
#include "cases/CaseBook.h"
#include "find/ItemEvidence.h"
#include "find/WatchFinds.h"
#include "finderui/FinderWindow.h"
#include "finderui/RecheckTab.h"
#include "finderui/SearchTab.h"
#include "images/EvidenceFile.h"

namespace {

// With no originals chosen in the watch, all the window's originals are used. Chosen ones that no
// longer exist are dropped, which can leave none.
std::vector<QString> ExistingOriginals(const QStringList& chosen, const std::vector<QString>& all)
{
    if (chosen.isEmpty())
        return all;
    std::vector<QString> originals;
    for (const QString& path : chosen)
        if (QFileInfo::exists(path))
            originals.push_back(path);
    return originals;
}

} // namespace

FinderWatchRunner::FinderWatchRunner(std::function<FinderWindow*()> existing, std::function<FinderWindow*()> open)
    : existing_(std::move(existing)), open_(std::move(open))
{
}

FinderWatchRunner::~FinderWatchRunner() = default;

bool FinderWatchRunner::Busy() const
{
    // While this runner has a run, the window's work is its own, so it does not count as busy.
    if (run_)
        return false;
    const FinderWindow* window = existing_ ? existing_() : nullptr;
    return window && window->Working();
}

void FinderWatchRunner::Run(const Watch& watch, Finished finished)
{
    finished_ = std::move(finished);
    // Each run gets a new token. Callbacks of an earlier run hold a weak_ptr to the old token and
    // now see it expired.
    run_ = std::make_shared<int>(0);
    FinderWindow* window = open_ ? open_() : nullptr;
    if (!window) {
        End({WatchOutcome::Kind::Failed, QStringLiteral("查找盗图窗口打不开")});
        return;
    }
    if (window->Working()) {
        End({WatchOutcome::Kind::Stopped, QStringLiteral("查找盗图正在工作")});
        return;
    }
    if (watch.kind == WatchKind::Recheck)
        RunRecheck(*window);
    else
        RunSearch(*window, watch);
}

void FinderWatchRunner::RunSearch(FinderWindow& window, const Watch& watch)
{
    FinderSources sources;
    sources.pages = watch.pages;
    switch (watch.kind) {
    case WatchKind::Keywords: sources.keywords = FromQt(watch.keywords); break;
    case WatchKind::Pictures: sources.imageSearch = true; break;
    case WatchKind::Page: sources.pageUrl = FromQt(watch.url); break;
    case WatchKind::Recheck: break;
    }
    // WatchFinds collects what this search sees, against the window's book, for the new and
    // seen-again counts.
    finds_ = std::make_unique<WatchFinds>(window.Book());
    std::weak_ptr<int> run = run_;
    SearchTab& search = window.Search();
    search.Listen({[this, run](const FoundItem& item) {
                       if (!run.expired() && finds_)
                           finds_->Seen(item);
                   },
                   [this, run, &window](const FinderSummary& summary) {
                       if (run.expired())
                           return;
                       // A stopped search, or one that needs a login, ends the run with that
                       // outcome.
                       if (EndedShort(summary.stopped, summary.logInNeeded))
                           return;
                       // Source failures count only when nothing at all was found, and the first
                       // failure becomes the reason.
                       if (summary.items == 0 && !summary.sourceFailures.empty()) {
                           End({WatchOutcome::Kind::Failed, ToQt(summary.sourceFailures.front())});
                           return;
                       }
                       WatchOutcome outcome;
                       const std::vector<FoundItem> fresh = finds_ ? finds_->NewCopies() : std::vector<FoundItem>{};
                       outcome.newCopies = int(fresh.size());
                       outcome.seenAgain = finds_ ? finds_->SeenAgain() : 0;
                       CaseBook* book = window.Book();
                       // Without new copies or a book there is nothing to save or mark.
                       if (fresh.empty() || !book) {
                           End(outcome);
                           return;
                       }
                       // New copies are 待投诉 cases once their evidence pictures are written.
                       const QString folder = window.Context().dataDirectory;
                       const std::string myLink = window.Context().myLink ? window.Context().myLink() : std::string();
                       // The book may be gone by the time evidence saving calls back, so the
                       // callback checks this QPointer.
                       QPointer<CaseBook> books(book);
                       SaveEvidenceOf(fresh, folder, myLink, &context_,
                                      [this, run, books, fresh, folder, outcome](const EvidenceSaving& saving) {
                                          if (run.expired())
                                              return;
                                          std::vector<std::string> items;
                                          for (const FoundItem& item : fresh)
                                              items.push_back(item.itemNumber);
                                          if (books) {
                                              // Only the items whose pictures were saved get a
                                              // path in the book, but every new copy is marked
                                              // New.
                                              for (const std::string& item : saving.savedItems)
                                                  books->EvidenceSaved(item, EvidencePath(folder, item));
                                              books->Watches().Mark(items, CaseMark::New);
                                          }
                                          End(outcome);
                                      });
                   }});
    const std::vector<QString> originals = ExistingOriginals(watch.originals, window.Originals());
    // If the search does not start, the listener is cleared and the window's status text becomes
    // the reason for the failure.
    if (!search.StartWith(originals, sources)) {
        search.Listen({});
        End({WatchOutcome::Kind::Failed, window.StatusText()});
    }
}

void FinderWatchRunner::RunRecheck(FinderWindow& window)
{
    CaseBook* book = window.Book();
    if (!book) {
        End({WatchOutcome::Kind::Failed, QStringLiteral("没有案件记录")});
        return;
    }
    const int days = ProgramSettings(window.Context().configPath).RefileDays();
    const QDateTime now = QDateTime::currentDateTime();
    std::vector<FiledComplaint> filed;
    // The cases the watch list finds due for a re-check after refile_days make up the list the
    // re-check tab starts with.
    for (const WatchList::FiledCase& due : book->Watches().DueForRecheck(days, now))
        filed.push_back({due.link, due.item, due.filed});
    if (filed.empty()) {
        // With nothing due, the run ends with a default outcome.
        End({});
        return;
    }
    std::weak_ptr<int> run = run_;
    QPointer<CaseBook> books(book);
    const bool started = window.Recheck().StartFiled(filed, [this, run, books, days](const RecheckSummary& summary) {
        if (run.expired() || EndedShort(summary.stopped, summary.logInNeeded))
            return;
        WatchOutcome outcome;
        // rechecked is the sum of the summary's counts.
        for (int count : summary.counts)
            outcome.rechecked += count;
        if (books) {
            std::vector<std::string> items;
            // The cases due for refiling are read once the re-check has finished.
            for (const DueCase& due : books->Queries().DueForRefiling(days, QDateTime::currentDateTime()))
                items.push_back(due.item);
            books->Watches().Mark(items, CaseMark::DueRefile);
            outcome.dueRefiling = int(items.size());
        }
        End(outcome);
    });
    if (!started)
        End({WatchOutcome::Kind::Failed, window.StatusText()});
}

void FinderWatchRunner::Stop()
{
    // Only a running watch stops the window, so Stop with no run leaves the seller's own work
    // alone.
    const bool running = run_ != nullptr;
    // Dropped first: the search's end, which Stop brings at once, belongs to no run then.
    run_.reset();
    finished_ = {};
    finds_.reset();
    if (FinderWindow* window = running && existing_ ? existing_() : nullptr)
        window->Stop();
}

bool FinderWatchRunner::EndedShort(bool stopped, bool logInNeeded)
{
    if (stopped)
        End({WatchOutcome::Kind::Stopped, QStringLiteral("已停止")});
    else if (logInNeeded)
        End({WatchOutcome::Kind::NeedsLogin, QStringLiteral("需要登录")});
    // True when the run has been ended here.
    return stopped || logInNeeded;
}

void FinderWatchRunner::End(const WatchOutcome& outcome)
{
    run_.reset();
    finds_.reset();
    // std::exchange empties finished_ before the call, so a callback that starts a new Run keeps
    // its own callback, and a second End calls nothing.
    if (Finished finished = std::exchange(finished_, {}))
        finished(outcome);
}
