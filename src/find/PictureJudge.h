#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QFuture>
#include <QImage>
#include <QPointer>
#include <QSize>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "find/PictureFetcher.h"
#include "match/MatchResult.h"

class BrowserCookies;
class MatchEngine;

// One candidate picture from the marketplace, judged.
struct JudgedPicture {
    std::string url;
    MatchResult match;  // 无法读取 with the reason ("HTTP 404", ...) when it could not be fetched or read
    QImage thumbnail;   // at most 160 px a side; null when unreadable
    QSize size;         // the picture's own size
    QByteArray bytes;   // as fetched, kept only for 疑似 and 盗图: their evidence picture is made from them
    QDateTime judgedAt;
};

// The one rule for which of an item's pictures stands for it: one that was read beats
// one that was not; then 盗图 before 疑似 before 无关; then the higher similarity; then the
// larger picture, which makes the better evidence. Ties keep the first.
bool BetterPicture(const JudgedPicture& candidate, const JudgedPicture& best);

// Fetches candidate pictures beside the browser (with the page as Referer and the
// browser's cookies for the picture's host), matches each with the seller's originals and
// answers on the thread that made it. Fetches run a few at a time, matches on the engine's
// threads, so pictures are judged while the browser loads the next page.
class PictureJudge {
public:
    PictureJudge(MatchEngine& engine, FetchLimits limits, BrowserCookies* cookies);
    ~PictureJudge();
    PictureJudge(const PictureJudge&) = delete;
    PictureJudge& operator=(const PictureJudge&) = delete;

    void Judge(const std::string& url, const std::string& referer, std::function<void(const JudgedPicture&)> done);
    // Pictures asked about whose answer has not come yet.
    int Pending() const { return pending_; }
    // Drops every picture not yet answered; their `done` never runs.
    void Cancel();

private:
    void Match(const std::string& url, const FetchedPicture& picture, std::function<void(const JudgedPicture&)> done);
    void Answer(JudgedPicture picture, const std::function<void(const JudgedPicture&)>& done);

    MatchEngine& engine_;
    const FetchLimits limits_;
    QPointer<BrowserCookies> cookies_;
    std::unique_ptr<PictureFetcher> fetcher_;
    std::vector<QFuture<MatchResult>> matches_;
    int pending_ = 0;
    // Answers on their way when a cancel came belong to an older generation and are
    // dropped; those on their way when the judge has gone find the generation gone too.
    // A watcher's answer may come after its judge has gone: a cancel leaves the watchers
    // to go later, so that the one whose signal led to the cancel is not deleted under it.
    std::shared_ptr<int> generation_ = std::make_shared<int>(0);
    // Where the match watchers live; a cancel leaves the old one to go once its signals are done.
    std::unique_ptr<QObject> receiver_;
};
