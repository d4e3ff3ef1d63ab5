#include "run/ComplaintForm.h"

#include <QElapsedTimer>

#include "base/EventPump.h"
#include "base/ProgramInfo.h"
#include "base/TextBetween.h"
#include "browser/BrowserView.h"
#include "browser/PageDriver.h"
#include "run/PageCheck.h"
#include "run/PageWait.h"
#include "run/RunControl.h"
#include "run/RunHost.h"
#include "run/RunText.h"

// An upload button and the queue that shows what it sent.
struct UploadQueue {
    const char* button;
    const char* id;
    const char* end; // the text that follows the queue on the page
};

namespace {

const char* const StepButtonMarker = "<BUTTON id=bidi-form-";
constexpr int ComplaintImagePollMs = 800;
constexpr int ProofUploadPauseMs = 1500;
constexpr int ProofWaitPassMs = 1000;
const char* const ComplaintUrlField = "J_Urls_Complain";

constexpr UploadQueue SetImagesQueue{"J_UploaderBtn_Highlights", "J_UploaderQueue_Highlights", ">其它凭证"};
constexpr UploadQueue OtherProofsQueue{"J_UploaderBtn_Other", "J_UploaderQueue_Other", ">留言"};

bool ShowsComplaintUrl(const std::string& markup)
{
    return TextBetween(markup, ComplaintUrlField, ">").find("value=http") != std::string::npos;
}

// Whether the queue's markup (read alone) shows the uploads: the end text that follows
// the queue on the page closes it as it would in the whole page's markup.
bool QueueMarkupShowsUploads(const std::string& markup, const UploadQueue& queue, int uploaded)
{
    return QueueShowsUploads(markup + queue.end, queue.id, queue.end, uploaded);
}

std::string Seconds(int ms)
{
    return std::to_string((ms + 999) / 1000);
}

} // namespace

std::string ComplaintImageGaveUpLine(int limitMs)
{
    return "    投诉图片" + Seconds(limitMs) + "秒内没有上传成功，放弃这个链接";
}

std::string ProofUploadsGaveUpLine(int limitMs)
{
    return "    证明图片" + Seconds(limitMs) + "秒内没有全部上传成功，放弃这个链接";
}

std::string PageLoadFailedLine(const std::string& reason)
{
    return "    网页打开失败：" + reason;
}

ComplaintForm::ComplaintForm(RunHost& host, RunControl& control, PageDriver& driver)
    : host_(host), control_(control), driver_(driver)
{
}

ComplaintResult ComplaintForm::ComplainOneLink(const std::string& link, std::string& snapshot)
{
    pageWaitGaveUp_ = false;
    nextActionAt_ = QDeadlineTimer();
    const ComplaintResult stopped{ComplaintOutcome::Stopped};

    if (!OpenForm())
        return stopped;
    PageFacts facts;
    if (auto ended = CheckLoadedPage(facts))
        return *ended;
    if (!facts.uploadButton)
        return GiveUp("    页面上没有找到上传按钮，放弃这个链接", ComplaintOutcome::NoUploadButton);
    // Taken once the form has loaded: what the user changed while the last link
    // ended (events run during the load) applies to this one.
    inputs_ = host_.Inputs();
    FillFirstStep(link);
    switch (WaitForComplaintImage(snapshot)) {
    case Step::Stopped:
        return stopped;
    case Step::GaveUp:
        return GiveUp(ComplaintImageGaveUpLine(control_.Limits().complaintImageWaitMs),
                      ComplaintOutcome::ComplaintImageLimit);
    case Step::Done:
        break;
    }

    if (!OpenSecondStep(snapshot))
        return stopped;
    if (auto ended = CheckLoadedPage())
        return *ended;
    FillSecondStep();
    const int setsSent = UploadSlots(inputs_.setImages, SetImagesQueue);
    const int othersSent = UploadSlots(inputs_.otherProofs, OtherProofsQueue);
    // The pause after the last upload.
    DelayWithEvents(int(nextActionAt_.remainingTime()));
    if (control_.StopRequested())
        return stopped;
    host_.Log("    操作完毕等着上传");
    switch (WaitForProofs(snapshot, setsSent, othersSent)) {
    case Step::Stopped:
        return stopped;
    case Step::GaveUp:
        return GiveUp(ProofUploadsGaveUpLine(control_.Limits().proofUploadWaitMs), ComplaintOutcome::ProofLimit);
    case Step::Done:
        break;
    }

    if (!Submit(snapshot))
        return stopped;
    if (auto ended = CheckLoadedPage())
        return *ended;
    return Judge();
}

std::optional<ComplaintResult> ComplaintForm::CheckLoadedPage(PageFacts& facts)
{
    if (const std::string failure = LoadFailure(host_.Browser()); !failure.empty()) {
        ComplaintResult result = GiveUp(PageLoadFailedLine(failure), ComplaintOutcome::PageLoadFailed);
        result.reason = failure;
        return result;
    }
    facts = InspectPage(driver_);
    if (facts.logInPage)
        return ComplaintResult{ComplaintOutcome::NeedsLogIn};
    return std::nullopt;
}

std::optional<ComplaintResult> ComplaintForm::CheckLoadedPage()
{
    PageFacts facts;
    return CheckLoadedPage(facts);
}

bool ComplaintForm::PageReady(const QElapsedTimer* requested)
{
    const PageState state =
        WaitPageReady(host_.Browser(), control_, [this](const std::string& line) { host_.Log(line); },
                      requested && requested->isValid() ? requested->elapsed() : 0);
    pageWaitGaveUp_ = pageWaitGaveUp_ || state == PageState::GaveUp;
    return !control_.StopRequested();
}

bool ComplaintForm::OpenForm()
{
    host_.Log("  进入投诉网页操作_______________");
    host_.Browser().Navigate(host_.ServiceUrl(ComplaintPagePath));
    if (!PageReady())
        return false;
    ScrollPage(host_.Browser(), 122, 77);
    return true;
}

void ComplaintForm::FillFirstStep(const std::string& link)
{
    driver_.SetFieldValueAsync("toMemberItemUrl", PageDriver::ById, link);
    ProcessEvents();
    control_.Uploads.Upload(driver_, inputs_.complaintImage, "J_UploaderBtn_Complain");
    // An end asked for while the chooser was open (the program closing) says no more.
    if (!control_.StopRequested())
        host_.Log("    投诉图片上传完成，准备提交进入下一页");
}

ComplaintForm::Step ComplaintForm::WaitForComplaintImage(std::string& snapshot)
{
    // The first test looks at the snapshot as it is: at a later link it still holds
    // the previous link's last page, and if that passes this page is not read.
    // Later tests read the URL field alone; the whole page is read once it passes,
    // for the step button.
    QElapsedTimer waited;
    waited.start();
    while (!ShowsComplaintUrl(snapshot)) {
        if (control_.StopRequested())
            return Step::Stopped;
        if (waited.elapsed() >= control_.Limits().complaintImageWaitMs)
            return Step::GaveUp;
        DelayWithEvents(Fast() ? ActionGapMs : ComplaintImagePollMs);
        snapshot = driver_.ReadElement(ComplaintUrlField).value_or(std::string());
        if (ShowsComplaintUrl(snapshot))
            snapshot = driver_.ReadPage("outerHTML");
    }
    return Step::Done;
}

bool ComplaintForm::OpenSecondStep(const std::string& snapshot)
{
    QElapsedTimer clicked;
    ClickStepButton(snapshot, clicked);
    if (!PageReady(&clicked))
        return false;
    ScrollPage(host_.Browser(), 470, 190);
    return true;
}

void ComplaintForm::FillSecondStep()
{
    driver_.SetFieldValueAsync("memberItemUrl", PageDriver::ById, inputs_.myLink);
    driver_.SetFieldValueAsync("note", PageDriver::ById, inputs_.message);
}

// Uploads every slot that holds more than blanks; returns how many were sent. The
// pause after each upload runs until the next upload, or until the caller waits it out.
int ComplaintForm::UploadSlots(const ImageSlots& paths, const UploadQueue& queue)
{
    int sent = 0;
    for (std::size_t k = 0; k < paths.size() && !control_.StopRequested(); ++k) {
        if (IsBlankLine(paths[k]))
            continue;
        if (!AwaitNextAction())
            break;
        control_.Uploads.Upload(driver_, paths[k], queue.button, nextActionAt_, Stopping());
        ++sent;
        if (Fast())
            WaitForQueue(queue, sent);
        else
            nextActionAt_ = QDeadlineTimer(ProofUploadPauseMs, Qt::PreciseTimer);
    }
    return sent;
}

std::function<bool()> ComplaintForm::Stopping() const
{
    return [&control = control_] { return control.StopRequested(); };
}

bool ComplaintForm::AwaitNextAction()
{
    DelayWithEvents(int(nextActionAt_.remainingTime()) - PageDriver::LookAheadMs);
    return !control_.StopRequested();
}

// The fast pace's stand-in for the pause after an upload: until the queue shows it,
// at most as long as the pause, and never less than the gap between actions.
void ComplaintForm::WaitForQueue(const UploadQueue& queue, int uploaded)
{
    QElapsedTimer waited;
    waited.start();
    do {
        DelayWithEvents(ActionGapMs);
        const std::optional<std::string> markup = driver_.ReadElement(queue.id);
        if (!markup || QueueMarkupShowsUploads(*markup, queue, uploaded))
            return;
    } while (waited.elapsed() < ProofUploadPauseMs && !control_.StopRequested());
}

// Passes until one finds every image sent showing in its queue; an empty read (no
// page to read) ends the wait at once. Each pass reads the two queues alone; the
// whole page is read once they show everything, for the step button, during the
// pause that ends the pass (the pause is the one before the step button's click).
ComplaintForm::Step ComplaintForm::WaitForProofs(std::string& snapshot, int setsSent, int othersSent)
{
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        const auto queues = driver_.ReadElements({SetImagesQueue.id, OtherProofsQueue.id});
        const std::optional<std::string>& sets = queues[0];
        if (!sets) {
            snapshot.clear();
            return Step::Done;
        }
        const std::string others = queues[1].value_or(std::string());
        snapshot = *sets + others;
        bool done = QueueMarkupShowsUploads(*sets, SetImagesQueue, setsSent);
        ProcessEvents();
        done = QueueMarkupShowsUploads(others, OtherProofsQueue, othersSent) && done;
        ProcessEvents();
        if (host_.WindowGone())
            QuitProgram();
        const QDeadlineTimer passEnd(Fast() ? ActionGapMs : ProofWaitPassMs, Qt::PreciseTimer);
        if (done) {
            snapshot = driver_.ReadPage("outerHTML");
            nextActionAt_ = passEnd;
            return AwaitNextAction() ? Step::Done : Step::Stopped;
        }
        DelayWithEvents(int(passEnd.remainingTime()));
        if (control_.StopRequested())
            return Step::Stopped;
        if (waited.elapsed() >= control_.Limits().proofUploadWaitMs)
            return Step::GaveUp;
    }
}

bool ComplaintForm::Submit(const std::string& snapshot)
{
    QElapsedTimer clicked;
    ClickStepButton(snapshot, clicked);
    return PageReady(&clicked);
}

ComplaintResult ComplaintForm::Judge()
{
    const bool accepted = driver_.ReadPage("innerText").find("，您已提交成功") != std::string::npos;
    if (accepted) {
        host_.Log(SuccessLine);
        return {ComplaintOutcome::Accepted};
    }
    // The page's own words say why, where the result line alone would not.
    ComplaintResult result{pageWaitGaveUp_ ? ComplaintOutcome::PageNeverReady : ComplaintOutcome::NotAccepted};
    result.pageMessage = PageMessage(driver_);
    if (!result.pageMessage.empty())
        host_.Log("    页面提示：" + result.pageMessage);
    host_.Log(FailureLine);
    return result;
}

bool ComplaintForm::Fast() const
{
    return control_.GetPacing() == Pacing::Fast;
}

ComplaintResult ComplaintForm::GiveUp(const std::string& why, ComplaintOutcome outcome)
{
    host_.Log(why);
    host_.Log(FailureLine);
    return {outcome};
}

// The click returns once the engine has started the page it asked for; the wait for
// that page counts its first pause from the click itself.
void ComplaintForm::ClickStepButton(const std::string& snapshot, QElapsedTimer& sent)
{
    driver_.ClickButton("bidi-form-" + TextBetween(snapshot, StepButtonMarker, " "), PageDriver::ByNameOrId,
                        {nextActionAt_, &sent, Stopping()});
}
