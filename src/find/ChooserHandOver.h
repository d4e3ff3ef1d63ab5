#pragma once

#include <QMetaObject>
#include <QPointer>
#include <QString>

class BrowserPage;

// Hands one file to the file chooser of a page without anyone at it, for the search by
// picture. While a file is pending, the page's chooser takes it the moment it opens,
// inside the engine's own request, so nothing waits for the answer; with nothing pending,
// or once this is gone, a chooser opens the real dialog for the user.
class ChooserHandOver {
public:
    explicit ChooserHandOver(BrowserPage* page);
    ~ChooserHandOver();
    ChooserHandOver(const ChooserHandOver&) = delete;
    ChooserHandOver& operator=(const ChooserHandOver&) = delete;

    // The next chooser the page opens gets this file.
    void Expect(const QString& file) { pending_ = file; }
    // The pending file has gone to a chooser (or none was pending).
    bool Answered() const { return pending_.isEmpty(); }
    // Nothing pending any more.
    void Withdraw() { pending_.clear(); }

private:
    void OnChooserOpened();

    QPointer<BrowserPage> page_;
    QString pending_;
    QMetaObject::Connection opened_;
};
