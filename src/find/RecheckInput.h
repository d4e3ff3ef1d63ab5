#pragma once

#include <QDate>
#include <QFuture>
#include <QString>
#include <functional>
#include <vector>

#include "find/FiledComplaints.h"

// Where a re-check's links come from.
struct RecheckSource {
    QString dataDirectory;
    // The case book's file: it holds every filing, the run's own as they happen. Empty
    // when there is no book to read (none, or its import of the reports is under way):
    // the reports are read instead.
    QString bookPath;
    QDate since;
    std::vector<QString> originals; // the seller's, as they are now
};

// What a re-check starts from.
struct RecheckInput {
    std::vector<FiledComplaint> filed; // oldest filing first, one per item
    // The seller's originals, then those the links' evidence pictures were made from that
    // are not among them: a copy of one the seller no longer lists is still a copy.
    std::vector<QString> originals;
    bool fromBook = false;
    QString problem; // why the book could not be read (the reports were read instead)
};

// Reads the input on the calling thread. `progress(done, total)` is told as the filed
// links are read.
RecheckInput ReadRecheckInputNow(const RecheckSource& source,
                                 const std::function<void(int done, int total)>& progress = {});

// The same on a worker thread: tens of thousands of filed links take seconds. Its
// progress runs over the links read; cancelling it makes it end early with no result.
QFuture<RecheckInput> ReadRecheckInput(RecheckSource source);
