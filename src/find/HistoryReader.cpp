/*
 * Reads a complaint history page when the browsing pace allows. It runs a script that reports
 * either a log-in form or the page's text, and hands `done` the item numbers found in that text,
 * or a problem. Each read owns a fresh context object. The pace turn and the script's answer are
 * tied to it, so Cancel or a newer Read drops the old read with it.
 */
#include "find/HistoryReader.h"

#include <QObject>
#include <QVariantMap>

#include "base/TextCodec.h"
#include "browser/BrowserView.h"
#include "browser/HtmlDocument.h"
#include "find/BrowsePace.h"
#include "find/PageScripts.h"

namespace {

// The page's words, and whether it is a log-in form (a shown password field).
const char* const HistoryScript =
    "var root = document.documentElement;\n"
    "return {logIn: logInShown(), text: root ? root.innerText : ''};";

} // namespace

HistoryReader::HistoryReader(BrowserView& view, BrowsePace& pace, ReadLimits limits)
    : view_(view), pace_(pace), limits_(std::move(limits)), loader_(view, limits_)
{
}

HistoryReader::~HistoryReader()
{
    Cancel();
}

void HistoryReader::Cancel()
{
    loader_.Cancel();
    // The pending pace turn is withdrawn by its context before that context is destroyed, so a
    // queued turn cannot start a load for a dropped read.
    if (context_)
        pace_.Withdraw(context_.get());
    context_.reset();
}

void HistoryReader::Read(const std::string& historyUrl,
                         std::function<void(const ItemNumberSet&, const std::string&)> done)
{
    // Starting a read first drops any earlier one, with its pending turn and load, so only one
    // read is in flight.
    Cancel();
    context_ = std::make_unique<QObject>();
    pace_.WhenMayLoad(context_.get(), [this, historyUrl, done = std::move(done)] {
        loader_.Load(historyUrl, [this, done](const std::string& problem) {
            if (!problem.empty()) {
                done({}, problem);
                return;
            }
            DocumentRef document(view_.View());
            document.SetCallLimit(limits_.scriptMs);
            const std::string script = std::string(ShownFunctionsScript) + HistoryScript;
            document.Ask(script.c_str(), {}, context_.get(), [done](const QVariant& answer) {
                const QVariantMap page = answer.toMap();
                // The answer's type is checked, not its contents. Any answer that is not a map,
                // such as a failed script's, is reported as the page not responding.
                if (answer.typeId() != QMetaType::QVariantMap)
                    done({}, "网页没有回应");
                else if (page.value(QStringLiteral("logIn")).toBool())
                    done({}, "需要登录");
                else
                    done(ComplainedItemNumbers(FromQt(page.value(QStringLiteral("text")).toString())), {});
            });
        });
    });
}
