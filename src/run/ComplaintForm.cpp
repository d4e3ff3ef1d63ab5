#include "run/ComplaintForm.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <algorithm>

#include "base/EventPump.h"
#include "base/ItemNumbers.h"
#include "base/ProgramInfo.h"
#include "base/TextBetween.h"
#include "base/TextCodec.h"
#include "base/TextSplit.h"
#include "browser/BrowserPage.h"
#include "browser/BrowserView.h"
#include "browser/PageDriver.h"
#include "images/EvidenceFile.h"
#include "run/ComplaintPage.h"
#include "run/PageCheck.h"
#include "run/PageWait.h"
#include "run/RunControl.h"
#include "run/RunHost.h"
#include "run/RunText.h"

// An upload button and the queue that shows what it sent.
struct UploadQueue {
    const PageKey& button;
    const PageKey& queue;
    const char* end; // the text that follows the queue on the page
};

namespace {

const char* const StepButtonMarker = "<BUTTON id=bidi-form-";
constexpr int ComplaintImagePollMs = 800;
constexpr int ProofUploadPauseMs = 1500;
constexpr int ProofWaitPassMs = 1000;
constexpr int StopCheckMs = 100;

const UploadQueue SetImagesQueue{ComplaintPage::SetImagesButton, ComplaintPage::SetImagesQueue, ">其它凭证"};
const UploadQueue OtherProofsQueue{ComplaintPage::OtherProofsButton, ComplaintPage::OtherProofsQueue, ">留言"};

bool ShowsComplaintUrl(const std::string& markup)
{
    return TextBetween(markup, ComplaintPage::ComplaintUrlField.key, ">").find("value=http") != std::string::npos;
}

// The step button's id: the suffix ends at the first blank, or where its tag ends when
// the id is its last attribute.
std::string StepButtonId(const std::string& snapshot)
{
    const std::string suffix = TextBetween(snapshot, StepButtonMarker, " ");
    return "bidi-form-" + suffix.substr(0, suffix.find('>'));
}

// Whether the queue's markup (read alone) shows the uploads: the end text that follows
// the queue on the page closes it as it would in the whole page's markup.
bool QueueMarkupShowsUploads(const std::string& markup, const UploadQueue& queue, int uploaded)
{
    return QueueShowsUploads(markup + queue.end, queue.queue.key, queue.end, uploaded);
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

std::string PageLoadRetryLine(const std::string& reason)
{
    return "    网页打开失败，5秒后重试一次：" + reason;
}

std::string UploadResentLine(const std::string& fileName)
{
    return "    图片上传没有反应，重新上传：" + fileName;
}

std::string EvidenceUsedLine(const std::string& fileName)
{
    return "    使用证据图片：" + fileName;
}

std::string EvidenceUnusableLine(const std::string& fileName, const std::string& reason)
{
    return "    证据图片不能用，改用投诉图片：" + fileName + "（" + reason + "）";
}


namespace {

std::string FileName(const std::string& path)
{
    return FromQt(QFileInfo(ToQt(path)).fileName());
}

} // namespace

ComplaintForm::ComplaintForm(RunHost& host, RunControl& control, PageDriver& driver)
    : host_(host), control_(control), driver_(driver)
{
}

ComplaintResult ComplaintForm::ComplainOneLink(const std::string& link)
{
    // Nothing read before this link's own form loaded counts for it.
    snapshot_.clear();
    uploadedComplaintImage_.clear();
    pageWaitGaveUp_ = false;
    nextActionAt_ = QDeadlineTimer();
    const ComplaintResult stopped{ComplaintOutcome::Stopped};

    if (Ending ended = OpenForm())
        return *ended;
    // Taken once the form has loaded: what the user changed while the last link
    // ended (events run during the load) applies to this one.
    if (Ending ended = WaitForInputs())
        return *ended;
    inputs_ = host_.Inputs();
    FillFirstStep(link);
    if (Ending ended = WaitForComplaintImage())
        return *ended;
    if (Ending ended = OpenSecondStep())
        return *ended;
    FillSecondStep();
    SentFiles sets = UploadSlots(inputs_.setImages, SetImagesQueue);
    SentFiles others = UploadSlots(inputs_.otherProofs, OtherProofsQueue);
    // The pause after the last upload.
    DelayWithEvents(int(nextActionAt_.remainingTime()));
    if (control_.StopRequested())
        return stopped;
    host_.Log("    操作完毕等着上传");
    if (Ending ended = WaitForProofs(sets, others))
        return *ended;
    if (Ending ended = Submit())
        return *ended;
    return Judge();
}

ComplaintForm::Ending ComplaintForm::CheckLoadedPage(PageFacts& facts)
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

ComplaintForm::Ending ComplaintForm::CheckStillOnStep(bool secondStep)
{
    // A page on its way (the log-in page the marketplace sends the browser to) is
    // judged once it is there.
    if (const BrowserPage* page = host_.Browser().Page(); page && page->LoadInProgress() && !PageReady())
        return ComplaintResult{ComplaintOutcome::Stopped};
    PageFacts facts;
    if (Ending ended = CheckLoadedPage(facts))
        return ended;
    if (secondStep ? facts.secondStep : facts.firstStep)
        return std::nullopt;
    return CannotTell(secondStep ? "等待证明图片时第二步的网页不见了" : "等待投诉图片时投诉网页不见了");
}

bool ComplaintForm::PageReady(const QElapsedTimer* requested)
{
    const PageState state =
        WaitPageReady(host_.Browser(), control_, [this](const std::string& line) { host_.Log(line); },
                      requested && requested->isValid() ? requested->elapsed() : 0);
    pageWaitGaveUp_ = pageWaitGaveUp_ || state == PageState::GaveUp;
    return !control_.StopRequested();
}

bool ComplaintForm::Pause(int ms)
{
    const QDeadlineTimer end(ms, Qt::PreciseTimer);
    while (!end.hasExpired() && !control_.StopRequested())
        DelayWithEvents(int(std::min<qint64>(StopCheckMs, end.remainingTime())));
    return !control_.StopRequested();
}

// A complaint form that failed in passing (a server or connection error) is asked for
// once more after a pause; any other failure, or a second one, gives the link up.
ComplaintForm::Ending ComplaintForm::OpenForm()
{
    host_.Log("  进入投诉网页操作_______________");
    for (bool retried = false;; retried = true) {
        host_.Browser().Navigate(host_.ServiceUrl(ComplaintPagePath));
        if (!PageReady())
            return ComplaintResult{ComplaintOutcome::Stopped};
        const std::string failure = LoadFailure(host_.Browser());
        if (failure.empty())
            break;
        if (retried || !LoadFailurePasses(host_.Browser())) {
            ComplaintResult result = GiveUp(PageLoadFailedLine(failure), ComplaintOutcome::PageLoadFailed);
            result.reason = failure;
            return result;
        }
        host_.Log(PageLoadRetryLine(failure));
        if (!Pause(control_.Limits().loadRetryPauseMs))
            return ComplaintResult{ComplaintOutcome::Stopped};
    }
    ScrollPage(host_.Browser(), 122, 77);
    PageFacts facts;
    if (Ending ended = CheckLoadedPage(facts))
        return ended;
    if (!facts.uploadButton)
        return GiveUp("    页面上没有找到上传按钮，放弃这个链接", ComplaintOutcome::NoUploadButton);
    return std::nullopt;
}

std::string ComplaintForm::ComplaintImageFor(const std::string& link)
{
    if (control_.GetEvidenceUse() == EvidenceUse::Common)
        return inputs_.complaintImage;
    const QString path = EvidencePath(host_.DataDirectory(), ItemNumberOfLink(link));
    if (path.isEmpty())
        return inputs_.complaintImage;
    const EvidenceCheck check = CheckEvidenceFile(path);
    const std::string name = FromQt(QFileInfo(path).fileName());
    switch (check.state) {
    case EvidenceCheck::State::Missing:
        return inputs_.complaintImage;
    case EvidenceCheck::State::Unusable:
        host_.Log(EvidenceUnusableLine(name, FromQt(check.reason)));
        return inputs_.complaintImage;
    case EvidenceCheck::State::Usable:
        break;
    }
    host_.Log(EvidenceUsedLine(name));
    return FromQt(path);
}

void ComplaintForm::FillFirstStep(const std::string& link)
{
    driver_.SetFieldValueAsync(ComplaintPage::ItemLinkField.key, ComplaintPage::ItemLinkField.mode, link);
    ProcessEvents();
    complaintImage_ = ComplaintImageFor(link);
    if (!IsBlankLine(complaintImage_))
        uploadedComplaintImage_ = complaintImage_;
    control_.Uploads.Upload(driver_, complaintImage_, ComplaintPage::ComplaintUploadButton);
    // An end asked for while the chooser was open (the program closing) says no more.
    if (!control_.StopRequested())
        host_.Log("    投诉图片上传完成，准备提交进入下一页");
}

// The snapshot is empty here, so the first test reads this link's page. Later tests
// read the URL field alone; the whole page is read once it shows, for the step button.
// A field that shows no change for the stall time has its file sent once more.
// A run started before the start-up restore has handed the saved image paths over
// would otherwise work with empty sets that the settings file is about to fill.
ComplaintForm::Ending ComplaintForm::WaitForInputs()
{
    while (host_.InputsPending()) {
        if (control_.StopRequested())
            return ComplaintResult{ComplaintOutcome::Stopped};
        DelayWithEvents(StopCheckMs);
    }
    return std::nullopt;
}

ComplaintForm::Ending ComplaintForm::WaitForComplaintImage()
{
    QElapsedTimer waited, still;
    waited.start();
    still.start();
    bool resent = false;
    std::string field;
    while (!ShowsComplaintUrl(snapshot_)) {
        if (control_.StopRequested())
            return ComplaintResult{ComplaintOutcome::Stopped};
        if (waited.elapsed() >= control_.Limits().complaintImageWaitMs)
            return GiveUp(ComplaintImageGaveUpLine(control_.Limits().complaintImageWaitMs),
                          ComplaintOutcome::ComplaintImageLimit);
        DelayWithEvents(Fast() ? ActionGapMs : ComplaintImagePollMs);
        const std::optional<std::string> read = driver_.ReadElement(ComplaintPage::ComplaintUrlField);
        if (read && read->empty()) {
            // The page answered without the field: it may be another page by now.
            if (Ending ended = CheckStillOnStep(false))
                return ended;
        }
        snapshot_ = read.value_or(std::string());
        if (ShowsComplaintUrl(snapshot_)) {
            snapshot_ = driver_.ReadPage("outerHTML");
            return std::nullopt;
        }
        if (snapshot_ != field) {
            field = snapshot_;
            still.restart();
        } else if (!resent && still.elapsed() >= UploadStallMs() && !IsBlankLine(complaintImage_)) {
            resent = true;
            host_.Log(UploadResentLine(FileName(complaintImage_)));
            control_.Uploads.Upload(driver_, complaintImage_, ComplaintPage::ComplaintUploadButton, {},
                                    Stopping());
            still.restart();
        }
    }
    return std::nullopt;
}

// Clicks the step button named in the snapshot and waits for the page it loads. The
// link ends when there is no such button, its click loads nothing, or that page did not
// load or asks to log in; what the page shows is left in facts.
ComplaintForm::Ending ComplaintForm::ClickStep(const StepWords& words, PageFacts& facts)
{
    const int loadsBefore = LoadsStarted(host_.Browser());
    QElapsedTimer clicked;
    const bool found = ClickStepButton(clicked);
    if (control_.StopRequested())
        return ComplaintResult{ComplaintOutcome::Stopped};
    if (!found)
        return CannotTell(words.missing);
    if (!PageReady(&clicked))
        return ComplaintResult{ComplaintOutcome::Stopped};
    if (LoadsStarted(host_.Browser()) == loadsBefore)
        return CannotTell(words.nothingLoaded);
    if (words.scrollTop >= 0)
        ScrollPage(host_.Browser(), words.scrollTop, words.scrollLeft);
    return CheckLoadedPage(facts);
}

ComplaintForm::Ending ComplaintForm::OpenSecondStep()
{
    PageFacts facts;
    if (Ending ended = ClickStep({"第一步的按钮没有找到", "点了第一步的按钮没有打开新的网页", 470, 190}, facts))
        return ended;
    if (!facts.secondStep)
        return CannotTell("第一步之后打开的不是第二步的网页");
    return std::nullopt;
}

void ComplaintForm::FillSecondStep()
{
    using namespace ComplaintPage;
    driver_.SetFieldValueAsync(MyLinkField.key, MyLinkField.mode, inputs_.myLink);
    driver_.SetFieldValueAsync(NoteField.key, NoteField.mode, inputs_.message);
}

// Uploads every slot that holds more than blanks. The pause after each upload runs
// until the next upload, or until the caller waits it out.
ComplaintForm::SentFiles ComplaintForm::UploadSlots(const ImageSlots& paths, const UploadQueue& queue)
{
    SentFiles sent;
    for (std::size_t k = 0; k < paths.size() && !control_.StopRequested(); ++k) {
        if (IsBlankLine(paths[k]))
            continue;
        if (!AwaitNextAction())
            break;
        control_.Uploads.Upload(driver_, paths[k], queue.button, nextActionAt_, Stopping());
        sent.paths.push_back(paths[k]);
        sent.resent.push_back(false);
        if (Fast())
            WaitForQueue(queue, int(sent.paths.size()));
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
        const std::optional<std::string> markup = driver_.ReadElement(queue.queue);
        if (!markup || QueueMarkupShowsUploads(*markup, queue, uploaded))
            return;
    } while (waited.elapsed() < ProofUploadPauseMs && !control_.StopRequested());
}

// Passes until one finds every image sent showing in its queue. Each pass reads the
// two queues alone; the whole page is read once they show everything, for the step
// button, during the pause that ends the pass (the pause before the step button's
// click). Queues that stay unchanged for the stall time have their missing files
// sent once more.
ComplaintForm::Ending ComplaintForm::WaitForProofs(SentFiles& sets, SentFiles& others)
{
    QElapsedTimer waited, still;
    waited.start();
    still.start();
    std::string seen;
    for (;;) {
        const auto queues = driver_.ReadElements({SetImagesQueue.queue, OtherProofsQueue.queue});
        if (!queues[0])
            return CannotTell("读不到第二步的网页");
        const std::string& setMarkup = *queues[0];
        const std::string otherMarkup = queues[1].value_or(std::string());
        if (setMarkup.empty() && otherMarkup.empty()) {
            if (Ending ended = CheckStillOnStep(true))
                return ended;
        }
        bool done = QueueMarkupShowsUploads(setMarkup, SetImagesQueue, int(sets.paths.size()));
        ProcessEvents();
        done = QueueMarkupShowsUploads(otherMarkup, OtherProofsQueue, int(others.paths.size())) && done;
        ProcessEvents();
        if (host_.WindowGone())
            QuitProgram();
        const QDeadlineTimer passEnd(Fast() ? ActionGapMs : ProofWaitPassMs, Qt::PreciseTimer);
        if (done) {
            snapshot_ = driver_.ReadPage("outerHTML");
            nextActionAt_ = passEnd;
            return AwaitNextAction() ? Ending() : ComplaintResult{ComplaintOutcome::Stopped};
        }
        if (setMarkup + otherMarkup != seen) {
            seen = setMarkup + otherMarkup;
            still.restart();
        } else if (still.elapsed() >= UploadStallMs()) {
            ResendStalled(setMarkup, SetImagesQueue, sets);
            ResendStalled(otherMarkup, OtherProofsQueue, others);
            still.restart();
        }
        DelayWithEvents(int(passEnd.remainingTime()));
        if (control_.StopRequested())
            return ComplaintResult{ComplaintOutcome::Stopped};
        if (waited.elapsed() >= control_.Limits().proofUploadWaitMs)
            return GiveUp(ProofUploadsGaveUpLine(control_.Limits().proofUploadWaitMs), ComplaintOutcome::ProofLimit);
    }
}

// The queue's items follow the order the files were sent in: an item without a
// picture stands for the file sent in its place.
void ComplaintForm::ResendStalled(const std::string& queueMarkup, const UploadQueue& queue, SentFiles& sent)
{
    const std::vector<std::string> items =
        SplitAt(TextBetween(queueMarkup + queue.end, queue.queue.key, queue.end), "></LI>");
    for (std::size_t k = 0; k < sent.paths.size() && !control_.StopRequested(); ++k) {
        if (sent.resent[k] || (k < items.size() && items[k].find("://img") != std::string::npos))
            continue;
        sent.resent[k] = true;
        host_.Log(UploadResentLine(FileName(sent.paths[k])));
        control_.Uploads.Upload(driver_, sent.paths[k], queue.button, nextActionAt_, Stopping());
        nextActionAt_ = QDeadlineTimer(Fast() ? ActionGapMs : ProofUploadPauseMs, Qt::PreciseTimer);
    }
}

ComplaintForm::Ending ComplaintForm::Submit()
{
    PageFacts facts;
    if (Ending ended = ClickStep({"提交按钮没有找到，投诉没有提交", "点了提交按钮没有打开新的网页"}, facts))
        return ended;
    // Only the page the submit led to, and not a step of the form, tells the result.
    if (facts.firstStep || facts.secondStep)
        return CannotTell("提交后打开的仍是投诉表单的网页");
    return std::nullopt;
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

int ComplaintForm::UploadStallMs() const
{
    return Fast() ? control_.Limits().uploadStallMs / 2 : control_.Limits().uploadStallMs;
}

ComplaintResult ComplaintForm::GiveUp(const std::string& why, ComplaintOutcome outcome)
{
    host_.Log(why);
    host_.Log(FailureLine);
    return {outcome};
}

ComplaintResult ComplaintForm::CannotTell(const std::string& why)
{
    ComplaintResult result = GiveUp("    " + why + "，放弃这个链接", ComplaintOutcome::UnknownPage);
    result.reason = why;
    return result;
}

// The click returns once the engine has started the page it asked for; the wait for
// that page counts its first pause from the click itself.
bool ComplaintForm::ClickStepButton(QElapsedTimer& sent)
{
    return driver_.ClickButton(StepButtonId(snapshot_), PageDriver::ByNameOrId, {nextActionAt_, &sent, Stopping()});
}
