#pragma once

#include <QMetaObject>
#include <QPointer>
#include <QString>

class BrowserPage;

// Hands one file to the file chooser of a page without anyone at it, for the search by
// picture. While a file is pending, the page's chooser waits for the answer (see
// BrowserPage) and gets it a moment after it opened; with nothing pending, or once this
// is gone, a chooser opens the real dialog for the user.
class ChooserHandOver {
public:
    ChooserHandOver(BrowserPage* page, int waitLimitMs);
    ~ChooserHandOver();
    ChooserHandOver(const ChooserHandOver&) = delete;
    ChooserHandOver& operator=(const ChooserHandOver&) = delete;

    // The next chooser the page opens gets this file.
    void Expect(const QString& file) { pending_ = file; }
    // The pending file has gone to a chooser (or none was pending).
    bool Answered() const { return pending_.isEmpty(); }
    // Nothing pending any more; a chooser waiting for the file ends as cancelled.
    void Withdraw();

    static constexpr int AnswerDelayMs = 50;

private:
    void OnChooserOpened();

    QPointer<BrowserPage> page_;
    QString pending_;
    QMetaObject::Connection opened_;
};
