/*
 * Connects one page's chooser to a pending file: the page asks whether an answer is expected, and
 * the next chooser that opens takes the file.
 */
#include "find/ChooserHandOver.h"

#include "browser/BrowserPage.h"

ChooserHandOver::ChooserHandOver(BrowserPage* page) : page_(page)
{
    if (!page)
        return;
    page->SetChooserAnswerExpected([this] { return !pending_.isEmpty(); });
    opened_ = QObject::connect(page, &BrowserPage::chooserOpened, page, [this] { OnChooserOpened(); });
}

ChooserHandOver::~ChooserHandOver()
{
    QObject::disconnect(opened_);
    if (page_)
        page_->SetChooserAnswerExpected({});
}

void ChooserHandOver::OnChooserOpened()
{
    if (pending_.isEmpty() || !page_ || !page_->ChooserWaiting())
        return; // not ours: the real dialog has opened for the user
    QString file;
    // Swapping empties pending_ before answering, so Answered() turns true and a later chooser
    // opens the real dialog.
    file.swap(pending_);
    page_->AnswerChooser({file});
}
