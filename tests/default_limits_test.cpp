// The limits the program waits with when nobody lowers them. Every other test lowers
// them so that it ends in seconds, so only here do the program's own values meet the
// required numbers: read from what the program builds, never waited for.
#include <gtest/gtest.h>

#include "browser/BrowserPage.h"
#include "browser/HtmlDocument.h"
#include "browser/PageDriver.h"
#include "net/HttpRequest.h"
#include "run/RunControl.h"
#include "shell/Globals.h"
#include "update/UpdateCheck.h"

TEST(DefaultLimits, AreTheRequiredOnes)
{
    CreateGlobals();
    const RunLimits run = G().Run.Limits(); // the main window's run
    const int handOver = G().Images.HandOverLimitMs();
    ReleaseGlobals();
    const HttpOptions http = HttpDefaults();
    const struct {
        const char* what;
        int actual;
        int required;
    } limits[] = {
        {"a run: the complaint image shows on the page", run.complaintImageWaitMs, 120000},
        {"a run: the set images and other proofs all show", run.proofUploadWaitMs, 300000},
        {"a run: a page completes", run.pageWaitMs, 60000},
        {"a run: an opened chooser gets its file", run.chooserWaitMs, 30000},
        {"a run: a click opens its chooser", run.chooserOpenMs, 1500},
        {"a run: a page script answers", run.scriptCallMs, 5000},
        {"a run: an upload without progress before it is sent again", run.uploadStallMs, 30000},
        {"a run: the pause before a failed complaint form is asked for again", run.loadRetryPauseMs, 5000},
        {"a run: the start-up restore hands the saved image paths over", handOver, 30000},
        {"between runs: an opened chooser gets its file", BrowserPage::DefaultChooserWaitLimitMs, 30000},
        {"a page driver: a click opens its chooser", PageDriver().ChooserOpenLimit(), 1500},
        {"a document: a page script answers", DocumentRef().CallLimit(), 5000},
        {"a request: connecting", http.connectTimeoutMs, 18000},
        {"a request: silence while receiving", http.receiveTimeoutMs, 18000},
        {"the version check: from its start to its line in the log", VersionCheckLimitMs, 4000},
    };
    for (const auto& limit : limits)
        EXPECT_EQ(limit.actual, limit.required) << limit.what << " (ms)";
}
