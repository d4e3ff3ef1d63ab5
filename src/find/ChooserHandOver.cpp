#include "find/ChooserHandOver.h"

#include <QTimer>

#include "browser/BrowserPage.h"

ChooserHandOver::ChooserHandOver(BrowserPage* page, int waitLimitMs) : page_(page)
{
    if (!page)
        return;
    page->SetChooserWaitLimit(waitLimitMs);
    page->SetChooserAnswerExpected([this] { return !pending_.isEmpty(); });
    opened_ = QObject::connect(page, &BrowserPage::chooserOpened, page, [this] { OnChooserOpened(); });
}

ChooserHandOver::~ChooserHandOver()
{
    QObject::disconnect(opened_);
    Withdraw();
    if (page_) {
        page_->SetChooserAnswerExpected({});
        page_->SetChooserWaitLimit(BrowserPage::DefaultChooserWaitLimitMs);
    }
}

void ChooserHandOver::Withdraw()
{
    pending_.clear();
    if (page_ && page_->ChooserWaiting())
        page_->AnswerChooser({});
}

void ChooserHandOver::OnChooserOpened()
{
    QPointer<BrowserPage> chooser = page_;
    if (pending_.isEmpty() || !chooser || !chooser->ChooserWaiting())
        return; // not ours: the real dialog has opened for the user
    QString file;
    file.swap(pending_);
    // Answered from the chooser's own wait; a page that goes meanwhile takes it along.
    QTimer::singleShot(AnswerDelayMs, chooser, [chooser, file] {
        if (chooser && chooser->ChooserWaiting())
            chooser->AnswerChooser({file});
    });
}
