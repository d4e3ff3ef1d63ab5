/*
 * Gathers a re-check's starting point. The filed links come from the case book through a read-only
 * connection of this thread's own when a book path is given and the query succeeds, otherwise from
 * the reports in the data directory; the originals to match follow. ReadRecheckInput runs the same
 * read on a worker thread, turning its progress into the future's progress and a cancel into an
 * early end with no result.
 */
#include "find/RecheckInput.h"

#include <QPromise>
#include <QtConcurrent/QtConcurrentRun>
#include <unordered_set>

#include "base/TextCodec.h"
#include "cases/BookConnection.h"
#include "cases/CaseQueries.h"
#include "images/EvidenceFile.h"

namespace {

struct QStringHash {
    std::size_t operator()(const QString& text) const { return qHash(text); }
};

// Thrown from the progress to leave a read that was cancelled.
struct ReadCancelled {};

} // namespace

RecheckInput ReadRecheckInputNow(const RecheckSource& source, const std::function<void(int done, int total)>& progress)
{
    RecheckInput input;
    if (!source.bookPath.isEmpty()) {
        // A connection of this thread's own, read-only: the book's writer goes on meanwhile.
        BookConnection connection(source.bookPath, true);
        if (connection.IsOpen()) {
            const CaseQueries queries(connection.Database());
            std::vector<FiledCase> cases = queries.FiledSince(source.since, progress);
            // A failing query leaves fromBook false, so the cases it returned are dropped and the
            // reports are read below, with the reason kept in problem.
            if (queries.Problem().isEmpty()) {
                input.fromBook = true;
                input.filed.reserve(cases.size());
                for (FiledCase& filed : cases)
                    input.filed.push_back({std::move(filed.link), std::move(filed.item), filed.filed});
            } else {
                input.problem = queries.Problem();
            }
        } else {
            input.problem = connection.Problem();
        }
    }
    if (!input.fromBook) {
        if (progress)
            progress(0, 0);
        input.filed = FiledComplaints(source.dataDirectory, source.since);
    }
    input.originals = source.originals;
    // Seeded with the seller's originals, so an evidence original already among them, or one named
    // by two links, is appended only once: insert's second is false for a repeat.
    std::unordered_set<QString, QStringHash> known(source.originals.begin(), source.originals.end());
    for (std::size_t k = 0; k < input.filed.size(); ++k) {
        const QString original = EvidenceOriginal(source.dataDirectory, input.filed[k].itemNumber);
        if (!original.isEmpty() && known.insert(original).second)
            input.originals.push_back(original);
    }
    if (progress)
        progress(int(input.filed.size()), int(input.filed.size()));
    return input;
}

QFuture<RecheckInput> ReadRecheckInput(RecheckSource source)
{
    return QtConcurrent::run([source = std::move(source)](QPromise<RecheckInput>& promise) {
        try {
            RecheckInput input = ReadRecheckInputNow(source, [&promise](int done, int total) {
                // Throwing leaves the book query or report read under way; the catch below
                // swallows it, so no result is added and the future finishes empty.
                if (promise.isCanceled())
                    throw ReadCancelled();
                promise.setProgressRange(0, total);
                promise.setProgressValue(done);
            });
            promise.addResult(std::move(input));
        } catch (const ReadCancelled&) {
        }
    });
}
