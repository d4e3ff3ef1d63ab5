/*
 * Runs a search by picture as a chain of callbacks, all tied to context_. It waits for the pace's
 * turn, loads the page through loader_, and runs a script that marks candidate controls. It then
 * clicks the marks one at a time while ChooserHandOver waits to answer the chooser with original_.
 * A mark that leads to no answered chooser within ChooserOpenMs gives way to the next. After an
 * answer, AwaitResults waits for the next load to start and end within loadMs. Every outcome goes
 * through Finish.
 */
#include "find/PictureSearchUpload.h"

#include "base/TextCodec.h"
#include "browser/BrowserPage.h"
#include "browser/BrowserView.h"
#include "browser/HtmlDocument.h"
#include "find/BrowsePace.h"
#include "find/PageScripts.h"

#include <QWebEngineLoadingInfo>

namespace {

// What a person may click to choose a picture, most direct first, each marked for the
// click: visible file fields; the innermost shown elements whose own words ask for a
// picture, those a person can click (links, buttons, labels, a pointer cursor) ahead of
// other short texts; last, the shown box around a hidden file field (a drop area that
// opens the chooser when clicked).
const char* const ControlsScript =
    "var WORDS = /\\u4e0a\\u4f20|\\u9009\\u62e9\\u56fe\\u7247|\\u9009\\u62e9\\u6587\\u4ef6|\\u672c\\u5730\\u56fe\\u7247|\\u6dfb\\u52a0\\u56fe\\u7247|\\u6d4f\\u89c8/;\n"
    "function clickable(e) {\n"
    "  var tag = e.tagName;\n"
    "  if (tag === 'A' || tag === 'BUTTON' || tag === 'LABEL') return true;\n"
    "  if (tag === 'INPUT' && /^(button|submit|image)$/i.test(e.type)) return true;\n"
    "  if ((e.getAttribute('role') || '') === 'button' || e.hasAttribute('onclick')) return true;\n"
    "  return getComputedStyle(e).cursor === 'pointer';\n"
    "}\n"
    "function own(e) {\n"
    "  var text = e.tagName === 'INPUT' ? (e.value || '') : (e.innerText || '');\n"
    "  return (text || e.getAttribute('aria-label') || e.getAttribute('title') || '').replace(/\\s+/g, '');\n"
    "}\n"
    "var found = [], files = document.querySelectorAll('input[type=file]');\n"
    "Array.prototype.forEach.call(files, function (f) { if (shown(f)) found.push(f); });\n"
    "var worded = [], all = document.body ? document.body.getElementsByTagName('*') : [];\n"
    "for (var i = 0; i < all.length; ++i) {\n"
    "  var e = all[i], words = own(e);\n"
    "  if (words && words.length <= 12 && WORDS.test(words) && shown(e)) worded.push(e);\n"
    "}\n"
    "worded = worded.filter(function (e) { return !worded.some(function (o) { return o !== e && e.contains(o); }); });\n"
    "worded.filter(clickable).forEach(function (e) { found.push(e); });\n"
    "worded.filter(function (e) { return !clickable(e); }).forEach(function (e) { found.push(e); });\n"
    "Array.prototype.forEach.call(files, function (f) {\n"
    "  if (shown(f)) return;\n"
    "  var box = f.parentElement;\n"
    "  while (box && box !== document.body && !shown(box)) box = box.parentElement;\n"
    "  if (box && box !== document.body) found.push(box);\n"
    "});\n"
    "var marks = [];\n"
    "found.forEach(function (e, k) {\n"
    "  if (marks.indexOf(e.getAttribute('data-finder-mark')) >= 0) return;\n"
    "  var mark = 'upload-' + k + '-' + Math.random().toString(36).slice(2);\n"
    "  e.setAttribute('data-finder-mark', mark);\n"
    "  marks.push(mark);\n"
    "});\n"
    "return marks;";

} // namespace

// loader_ is declared after limits_, so it is built from the limits already moved in.
PictureSearchUpload::PictureSearchUpload(BrowserView& view, BrowsePace& pace, ReadLimits limits)
    : view_(view), pace_(pace), limits_(std::move(limits)), loader_(view, limits_)
{
    // Single shot: each phase is one deadline, and each phase sets its own slot and restarts the
    // timer.
    limit_.setSingleShot(true);
}

PictureSearchUpload::~PictureSearchUpload()
{
    // Cancelling here gives back any turn or hold taken with the pace, so other loads are not kept
    // waiting on a destroyed upload.
    Cancel();
}

void PictureSearchUpload::Cancel()
{
    Disconnect();
    limit_.stop();
    loader_.Cancel();
    click_.reset();
    handOver_.reset();
    if (context_) {
        // The pace keys turns and holds by context_, so they are withdrawn and released before
        // context_ is reset. Resetting it then drops every connection and timer slot tied to it.
        pace_.Withdraw(context_.get());
        pace_.Release(context_.get());
    }
    context_.reset();
    // done_ is cleared without being called; Finish moves it out first for that reason.
    done_ = nullptr;
}

void PictureSearchUpload::Run(const QString& original, const std::string& pageUrl,
                              std::function<void(const std::string&)> done)
{
    // A new run cancels the one under way, whose `done` is then not called.
    Cancel();
    context_ = std::make_unique<QObject>();
    original_ = original;
    done_ = std::move(done);
    pace_.WhenMayLoad(context_.get(), [this, pageUrl] {
        loader_.Load(pageUrl, [this](const std::string& problem) {
            if (!problem.empty()) {
                Finish("以图搜图的网页打开失败（" + problem + "）");
                return;
            }
            DocumentRef document(view_.View());
            // Each script answer is limited to scriptMs.
            document.SetCallLimit(limits_.scriptMs);
            // ControlsScript calls shown() without defining it, so it runs with
            // ShownFunctionsScript in front of it.
            const std::string script = std::string(ShownFunctionsScript) + ControlsScript;
            document.Ask(script.c_str(), {}, context_.get(), [this](const QVariant& answer) {
                // The answer is the list of data-finder-mark values in the script's order. An
                // answer that is not a list becomes empty and ends the run.
                controls_ = answer.toStringList();
                if (controls_.isEmpty()) {
                    Finish("页面上没有找到上传图片的按钮");
                    return;
                }
                // The hand-over and the clicker are made only once there are controls to try;
                // Cancel resets both.
                handOver_ = std::make_unique<ChooserHandOver>(view_.Page());
                click_ = std::make_unique<PageClick>(DocumentRef(view_.View()), limits_.scriptMs);
                // Starts with the most direct control the script found.
                TryControl(0);
            });
        });
    });
}

// A click that opens no chooser within moments was on the wrong thing: the next is tried.
void PictureSearchUpload::TryControl(int k)
{
    // Drops the previous attempt's connections and timer slot before the next attempt.
    Disconnect();
    BrowserPage* page = view_.Page();
    if (!page) {
        Finish("没有浏览器");
        return;
    }
    // Running past the last mark means no click led to an answered chooser.
    if (k >= controls_.size()) {
        Finish("点了上传按钮没有打开选择图片的窗口");
        return;
    }
    // Expect is set before waiting for the turn, so a chooser the click opens is answered with
    // original_.
    handOver_->Expect(original_);
    // The click leads to the results page, a load of its own: it takes its turn, and no
    // other load goes until that page has started.
    pace_.WhenMayLoad(context_.get(), [this, k, page] {
        // The hold keeps other loads back while this click may lead to the results page. It is
        // released when a click fails, when the chooser stays unanswered, or once the results load
        // starts.
        pace_.Hold(context_.get());
        // The connection is dropped on the first chooserFinished. If that chooser was not
        // answered, only the timer moves on to the next mark.
        opened_ = QObject::connect(page, &BrowserPage::chooserFinished, context_.get(), [this] {
            QObject::disconnect(opened_);
            if (!handOver_->Answered()) // the seller's own dialog, not ours
                return;
            AwaitResults();
        });
        click_->Click(controls_[k], [this, k](bool clicked) {
            // Withdraw stops the hand-over from waiting and Release frees the pace. Then the next
            // mark is tried, or the run finishes past the last one.
            const auto next = [this, k] {
                handOver_->Withdraw();
                pace_.Release(context_.get());
                TryControl(k + 1);
            };
            if (!clicked) {
                next();
                return;
            }
            // Removes the previous mark's timeout slot, so only this mark's check fires.
            limit_.disconnect();
            limit_.callOnTimeout(context_.get(), [this, next] {
                // If the chooser was answered, AwaitResults has already stopped the timer and
                // taken over.
                if (!handOver_->Answered())
                    next();
            });
            // For example, with three marks whose clicks succeed but open nothing, the run gives
            // up after about 3 × 1500 = 4500 ms plus the clicks' own time.
            limit_.start(ChooserOpenMs);
        });
    });
}

void PictureSearchUpload::AwaitResults()
{
    // Stops the chooser deadline before the results deadline replaces it.
    limit_.stop();
    BrowserPage* page = view_.Page();
    if (!page) {
        Finish("没有浏览器");
        return;
    }
    // A loadingChanged report before a start of its own is ignored; only a report after a start
    // counts as the end of the results load.
    resultsStarted_ = false;
    started_ = QObject::connect(page, &QWebEnginePage::loadingChanged, context_.get(),
                                [this](const QWebEngineLoadingInfo& info) {
                                    if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus) {
                                        resultsStarted_ = true;
                                        // The results page has started, so other loads may go
                                        // again.
                                        pace_.Release(context_.get());
                                        return;
                                    }
                                    if (!resultsStarted_)
                                        return;
                                    const BrowserPage* now = view_.Page();
                                    // An empty LastLoadFailure counts as success and gives `done`
                                    // an empty string.
                                    const QString failure = now ? now->LastLoadFailure() : QStringLiteral("没有浏览器");
                                    Finish(failure.isEmpty() ? std::string()
                                                             : "以图搜图的结果页打开失败（" + FromQt(failure) + "）");
                                });
    limit_.disconnect();
    // One deadline of loadMs covers both the start and the end of the results load.
    limit_.callOnTimeout(context_.get(), [this] { Finish("上传后没有打开结果页"); });
    limit_.start(limits_.loadMs);
}

void PictureSearchUpload::Finish(const std::string& problem)
{
    // done_ is taken out before Cancel clears it, so it runs at most once, and only after the
    // upload has been reset.
    auto done = std::move(done_);
    Cancel();
    if (done)
        done(problem);
}

void PictureSearchUpload::Disconnect()
{
    // Also removes the timer's slots, so no phase's timeout outlives it.
    QObject::disconnect(opened_);
    QObject::disconnect(started_);
    QObject::disconnect(finished_);
    limit_.disconnect();
}
