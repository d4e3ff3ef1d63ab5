#include "run/UploadHandOver.h"

#include <QTimer>

#include "base/EventPump.h"
#include "base/TextCodec.h"
#include "browser/BrowserPage.h"
#include "browser/PageDriver.h"

void UploadHandOver::StartTimer()
{
    UploadTimer.Start(0, [this] { OnUploadTimer(); });
}

void UploadHandOver::Attach(BrowserPage* page, int chooserWaitLimitMs)
{
    Detach();
    if (!UploadTimer.HasCallback())
        StartTimer();
    page_ = page;
    if (!page)
        return;
    page->SetChooserWaitLimit(chooserWaitLimitMs);
    page->SetChooserAnswerExpected([this] { return !PendingUploadPath.empty(); });
    opened_ = QObject::connect(page, &BrowserPage::chooserOpened, page, [this] { OnChooserOpened(); });
}

void UploadHandOver::Detach()
{
    QObject::disconnect(opened_);
    if (page_) {
        page_->SetChooserAnswerExpected({});
        page_->SetChooserWaitLimit(BrowserPage::DefaultChooserWaitLimitMs);
    }
    page_.clear();
    PendingUploadPath.clear();
    UploadTimer.SetInterval(0);
}

void UploadHandOver::Upload(const PageDriver& driver, const std::string& path, const PageKey& button,
                            QDeadlineTimer sendAt, std::function<bool()> calledOff)
{
    PendingUploadPath = path;
    driver.ClickButton(button.key, button.mode, {sendAt, nullptr, std::move(calledOff)});
    PendingUploadPath.clear();
    UploadTimer.SetInterval(0);
}

void UploadHandOver::OnUploadTimer()
{
    DriveUploadDialog();
}

void UploadHandOver::OnChooserOpened()
{
    QPointer<BrowserPage> chooser = page_;
    if (PendingUploadPath.empty() || !chooser || !chooser->ChooserWaiting())
        return; // not ours to answer: the real dialog has opened for the user
    UploadTimer.SetInterval(0);
    std::string path;
    path.swap(PendingUploadPath);
    // Answered from the chooser's own wait, after the delay; a page that goes meanwhile
    // takes the answer with it.
    QTimer::singleShot(answerDelayMs_, chooser, [chooser, path] {
        if (chooser)
            chooser->AnswerChooser({ToQt(path)});
    });
}

void UploadHandOver::DriveUploadDialog()
{
    if (PendingUploadPath.empty()) {
        // A stray tick, or one after the path was used: nothing to wait for.
        UploadTimer.SetInterval(0);
        return;
    }
    QPointer<BrowserPage> chooser = page_;
    if (!chooser || !chooser->ChooserWaiting())
        return; // the click has not opened it yet
    UploadTimer.SetInterval(0);
    std::string path;
    path.swap(PendingUploadPath);
    DelayWithEvents(answerDelayMs_);
    // The page may have gone during the delay (the window closed).
    if (chooser)
        chooser->AnswerChooser({ToQt(path)});
}
