#pragma once

#include <QDeadlineTimer>
#include <QObject>
#include <QPointer>
#include <functional>
#include <string>

#include "toolkit/IntervalTimer.h"

class BrowserPage;
class PageDriver;
struct PageKey;

// The hand-over from the complaint run to the page's file chooser.
//
// The run stores a path in PendingUploadPath and clicks an upload button. The chooser
// opens a few milliseconds after the click, inside whatever event loop is running; the
// attached page tells the hand-over at once (its chooserOpened signal), which takes the
// path and answers after the answer delay. UploadTimer stays for a tick that somebody
// arms by hand: it answers an open chooser the same way, and otherwise stays armed.
class UploadHandOver {
public:
    UploadHandOver() = default;
    UploadHandOver(const UploadHandOver&) = delete;
    UploadHandOver& operator=(const UploadHandOver&) = delete;

    std::string PendingUploadPath;
    IntervalTimer UploadTimer;

    // Gives the timer its tick (dormant until armed).
    void StartTimer();
    void Destroy() { UploadTimer.Destroy(); }

    // The page whose choosers are answered while a path is pending; with nothing
    // pending (or after Detach) the real file dialog opens for the user there.
    void Attach(BrowserPage* page, int chooserWaitLimitMs);
    void Detach();

    // One file through one upload button: the page's chooserOpened answers the chooser
    // the click opens. Whatever happened, the upload is over when this returns: nothing
    // pending, the timer dormant, so a chooser that opens late goes to the user.
    // Also an empty path is handed over: the chooser then goes to the user. The click
    // goes no sooner than sendAt, and not at all when calledOff says so by then.
    void Upload(const PageDriver& driver, const std::string& path, const PageKey& button, QDeadlineTimer sendAt = {},
                std::function<bool()> calledOff = {});

    // Tick of UploadTimer.
    void OnUploadTimer();
    // Answers the open chooser with PendingUploadPath and empties it (one file per
    // chooser). Without a pending path it disarms the timer and returns at once; while
    // no chooser is open yet it returns and lets the timer tick again.
    void DriveUploadDialog();

    // Delay between taking the path and answering the chooser.
    static constexpr int ChooserAnswerDelayMs = 50;
    void SetAnswerDelay(int ms) { answerDelayMs_ = ms; }
    int AnswerDelay() const { return answerDelayMs_; }

private:
    void OnChooserOpened();

    QPointer<BrowserPage> page_;
    QMetaObject::Connection opened_;
    int answerDelayMs_ = ChooserAnswerDelayMs;
};
