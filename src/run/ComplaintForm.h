#pragma once

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/ProgramSettings.h"
#include "browser/PageDriver.h"

class RunControl;
class RunHost;
struct PageFacts;
struct UploadQueue;

constexpr const char* SuccessLine = "成功了------------------------------------------------";
constexpr const char* FailureLine = "未成功------------------------------------------------";

// The log lines of a link given up at one of the upload limits (before its failure line).
std::string ComplaintImageGaveUpLine(int limitMs);
std::string ProofUploadsGaveUpLine(int limitMs);

// What became of one link.
enum class ComplaintOutcome {
    Accepted,            // the final page says the complaint was filed
    NotAccepted,         // the final page, loaded by this link's own submit, lacks the success marker
    ComplaintImageLimit, // the complaint image did not show within its limit
    ProofLimit,          // the set images and other proofs did not all show within theirs
    PageNeverReady,      // a page of the form never completed, and the complaint was not accepted
    PageLoadFailed,      // a page of the form did not load (network error, HTTP error)
    NoUploadButton,      // the complaint page has no upload button
    UnknownPage,         // the run cannot tell: a step did not go, or led to a page it does not expect
    NeedsLogIn,          // the marketplace showed its log-in page: nothing was filed (no result line)
    Stopped,             // the run was asked to stop (no result line)
};
struct ComplaintResult {
    ComplaintOutcome outcome = ComplaintOutcome::NotAccepted;
    std::string reason;      // why a page did not load ("HTTP 500", ...), or why the run cannot tell
    std::string pageMessage; // the final page's own words when it did not accept
};

// The log line that asks the user to log in; the run stops with it.
constexpr const char* LogInFirstLine = "  请先登录淘宝（点“登录淘宝：”登录），然后重新开始工作";
// The log line of a page that did not load, before the failure line.
std::string PageLoadFailedLine(const std::string& reason);
// The log line of a complaint form that failed in passing and is asked for again.
std::string PageLoadRetryLine(const std::string& reason);
// The log line of a file sent again after its upload showed no progress.
std::string UploadResentLine(const std::string& fileName);
// The log lines of a link filed with its own evidence picture, and of one whose
// evidence file is there but cannot be used (the common complaint image goes instead).
std::string EvidenceUsedLine(const std::string& fileName);
std::string EvidenceUnusableLine(const std::string& fileName, const std::string& reason);

// Files one complaint on the marketplace's complaint page, step by step, in the
// host's browser, logging each step and the result line.
//
// Every link works on its own pages only: its markup snapshot starts empty, each
// test of the page reads the page it tests, and a step that did not lead where it
// should (no page loaded, another step's page) ends the link as one whose result
// the run cannot tell, never as the marketplace's refusal.
class ComplaintForm {
public:
    ComplaintForm(RunHost& host, RunControl& control, PageDriver& driver);

    ComplaintResult ComplainOneLink(const std::string& link);
    // The file the last link uploaded as its complaint image; empty when it uploaded
    // none (it ended before, or the user was left to choose one).
    const std::string& UploadedComplaintImage() const { return uploadedComplaintImage_; }

private:
    // The files one upload button has sent, in order, and which were sent again.
    struct SentFiles {
        std::vector<std::string> paths;
        std::vector<bool> resent;
    };
    using Ending = std::optional<ComplaintResult>;

    // After a page of the form has loaded: empty when the form can go on, else the
    // result that ends this link (a failed load, the log-in page). What the page showed
    // is left in facts.
    Ending CheckLoadedPage(PageFacts& facts);
    Ending OpenForm();
    void FillFirstStep(const std::string& link);
    // The complaint image for this link: its evidence picture when there is a usable
    // one and the settings want it, else the common one.
    std::string ComplaintImageFor(const std::string& link);
    Ending WaitForComplaintImage();
    Ending WaitForInputs();
    // What a step button's click is told by: the reasons when it goes wrong, and where
    // the page it loads is scrolled to (top below 0: not scrolled).
    struct StepWords {
        const char* missing;
        const char* nothingLoaded;
        int scrollTop = -1;
        int scrollLeft = 0;
    };
    Ending ClickStep(const StepWords& words, PageFacts& facts);
    Ending OpenSecondStep();
    void FillSecondStep();
    SentFiles UploadSlots(const ImageSlots& paths, const UploadQueue& queue);
    void WaitForQueue(const UploadQueue& queue, int uploaded);
    bool Fast() const;
    Ending WaitForProofs(SentFiles& sets, SentFiles& others);
    // Sends again, once each, the files of a queue whose items show no picture.
    void ResendStalled(const std::string& queueMarkup, const UploadQueue& queue, SentFiles& sent);
    Ending Submit();
    ComplaintResult Judge();
    ComplaintResult GiveUp(const std::string& why, ComplaintOutcome outcome);
    // The link ends without a result the run can tell: the line says why.
    ComplaintResult CannotTell(const std::string& why);
    // A page that a wait finds without the element it waits for: the log-in page ends
    // the run, any page but the step's own ends the link.
    Ending CheckStillOnStep(bool secondStep);
    // Waits for the page a step has loaded (asked for when `requested` started, or just
    // now); false when the run was asked to stop.
    bool PageReady(const QElapsedTimer* requested = nullptr);
    // Waits until the next action on the page is nearly due (the click looks its target
    // up in the last moments); false when the run was asked to stop meanwhile.
    bool AwaitNextAction();
    // Waits ms with events running; false when the run was asked to stop meanwhile.
    bool Pause(int ms);
    // Whether the run has been asked to stop: a paced click asks it again before it goes.
    std::function<bool()> Stopping() const;
    // Clicks the step button named in the snapshot; `sent` starts as the click goes.
    // False when there is no such button (or the click was called off).
    bool ClickStepButton(QElapsedTimer& sent);
    int UploadStallMs() const;

    RunHost& host_;
    RunControl& control_;
    PageDriver& driver_;
    UserInputs inputs_;
    std::string complaintImage_; // this link's complaint image
    std::string uploadedComplaintImage_;
    // The markup last read of this link's current page.
    std::string snapshot_;
    bool pageWaitGaveUp_ = false;
    // The earliest moment of the next action on the page, when a pause is under way:
    // what precedes that action (finding its target) is done inside the pause.
    QDeadlineTimer nextActionAt_;
};
