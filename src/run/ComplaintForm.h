#pragma once

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <functional>
#include <optional>
#include <string>

#include "base/ProgramSettings.h"

class PageDriver;
struct PageFacts;
class RunControl;
class RunHost;
struct UploadQueue;

constexpr const char* SuccessLine = "成功了------------------------------------------------";
constexpr const char* FailureLine = "未成功------------------------------------------------";

// The log lines of a link given up at one of the upload limits (before its failure line).
std::string ComplaintImageGaveUpLine(int limitMs);
std::string ProofUploadsGaveUpLine(int limitMs);

// What became of one link.
enum class ComplaintOutcome {
    Accepted,            // the final page says the complaint was filed
    NotAccepted,         // the final page lacks the success marker
    ComplaintImageLimit, // the complaint image did not show within its limit
    ProofLimit,          // the set images and other proofs did not all show within theirs
    PageNeverReady,      // a page of the form never completed, and the complaint was not accepted
    PageLoadFailed,      // a page of the form did not load (network error, HTTP error)
    NoUploadButton,      // the complaint page has no upload button
    NeedsLogIn,          // the marketplace showed its log-in page: nothing was filed (no result line)
    Stopped,             // the run was asked to stop (no result line)
};
struct ComplaintResult {
    ComplaintOutcome outcome = ComplaintOutcome::NotAccepted;
    std::string reason;      // why a page did not load ("HTTP 500", ...)
    std::string pageMessage; // the final page's own words when it did not accept
};

// The log line that asks the user to log in; the run stops with it.
constexpr const char* LogInFirstLine = "  请先登录淘宝（点“登录淘宝：”登录），然后重新开始工作";
// The log line of a page that did not load, before the failure line.
std::string PageLoadFailedLine(const std::string& reason);

// Files one complaint on the marketplace's complaint page, step by step, in the
// host's browser, logging each step and the result line.
class ComplaintForm {
public:
    ComplaintForm(RunHost& host, RunControl& control, PageDriver& driver);

    // snapshot is the last page markup read; it carries over from one link to the next.
    ComplaintResult ComplainOneLink(const std::string& link, std::string& snapshot);

private:
    enum class Step { Done, GaveUp, Stopped };

    // After a page of the form has loaded: empty when the form can go on, else the
    // result that ends this link (a failed load, the log-in page). What the page showed
    // is left in facts.
    std::optional<ComplaintResult> CheckLoadedPage(PageFacts& facts);
    std::optional<ComplaintResult> CheckLoadedPage();
    bool OpenForm();
    void FillFirstStep(const std::string& link);
    Step WaitForComplaintImage(std::string& snapshot);
    bool OpenSecondStep(const std::string& snapshot);
    void FillSecondStep();
    int UploadSlots(const ImageSlots& paths, const UploadQueue& queue);
    void WaitForQueue(const UploadQueue& queue, int uploaded);
    bool Fast() const;
    Step WaitForProofs(std::string& snapshot, int setsSent, int othersSent);
    bool Submit(const std::string& snapshot);
    ComplaintResult Judge();
    ComplaintResult GiveUp(const std::string& why, ComplaintOutcome outcome);
    // Waits for the page a step has loaded (asked for when `requested` started, or just
    // now); false when the run was asked to stop.
    bool PageReady(const QElapsedTimer* requested = nullptr);
    // Waits until the next action on the page is nearly due (the click looks its target
    // up in the last moments); false when the run was asked to stop meanwhile.
    bool AwaitNextAction();
    // Whether the run has been asked to stop: a paced click asks it again before it goes.
    std::function<bool()> Stopping() const;
    // Clicks the step button named in the snapshot; `sent` starts as the click goes.
    void ClickStepButton(const std::string& snapshot, QElapsedTimer& sent);

    RunHost& host_;
    RunControl& control_;
    PageDriver& driver_;
    UserInputs inputs_;
    bool pageWaitGaveUp_ = false;
    // The earliest moment of the next action on the page, when a pause is under way:
    // what precedes that action (finding its target) is done inside the pause.
    QDeadlineTimer nextActionAt_;
};
