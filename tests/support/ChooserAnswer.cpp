#include "ChooserAnswer.h"

#include "browser/BrowserPage.h"

ChooserAnswer::ChooserAnswer()
{
    BrowserPage::SetChooserAnswerExpected([this] { return !pending_.isEmpty(); });
    tick_.setInterval(1);
    QObject::connect(&tick_, &QTimer::timeout, [this] {
        if (BrowserPage* page = BrowserPage::OpenChooserPage()) {
            tick_.stop();
            page->AnswerChooser({pending_});
            pending_.clear();
        }
    });
}

ChooserAnswer::~ChooserAnswer()
{
    BrowserPage::SetChooserAnswerExpected({});
}

void ChooserAnswer::Expect(const QString& file)
{
    pending_ = file;
    tick_.start();
}
