#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "net/HttpRequest.h"
#include "update/Signature.h"

class QWidget;

// Where the update check looks and what an update would replace.
struct UpdateSource {
    std::string versionPageUrl; // the maker's version page
    std::string programUrl;     // the program file (its signature beside it, + ".sig")
    std::string programPath;    // the program file an update replaces and whose ".delete" leftover it removes
    // The key a release must be signed with. Only the program itself chooses it (the
    // build's key, or a test's own pair): never the settings, the environment or the
    // arguments.
    QByteArray trustedKey = BuiltInUpdateKey();
    // Off in distribution packages: their program file belongs to the package manager,
    // so a newer version is only announced with the page to get it from.
    bool replacesItself = true;
    // Runs once a verified download is about to take the program's place: the program
    // then ends without its window closing, so what closing does (saving the user's
    // inputs) must happen here, before the new program starts and reads them.
    std::function<void()> beforeReplace;
};

// Compares the maker's latest version with ours and offers a verified replacement,
// without ever holding up the window.
//
// The version page is read on a thread of its own, within VersionCheckLimitMs of the
// start whatever the host does (answers slowly, never, or not at all). What it found is
// handled on the interface thread once the window (when one is given) is shown: the log line (and the
// removal of an earlier update's leftover), then `checked` with the page text (empty
// when it could not be read), then the prompt and, when agreed to, the update. After a
// quit nothing of it happens any more: no log line, no prompt, no update. Destroying
// the check ends its read at once.
class UpdateCheck : public QObject {
public:
    using CheckedHandler = std::function<void(const std::string& page)>;

    UpdateCheck(QWidget* window, UpdateSource source, CheckedHandler checked);
    ~UpdateCheck() override;
    UpdateCheck(const UpdateCheck&) = delete;
    UpdateCheck& operator=(const UpdateCheck&) = delete;

    // Ends the check where it is: the read stops, and nothing more is said or asked
    // (for a window that is closing). A prompt already open is left to the quit.
    void Stop();

    // The check is over: its page handled (or dropped by a quit or Stop), its prompt
    // answered, an update done or failed.
    bool Finished() const { return finished_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Read(HttpOptions limits);
    void Deliver();
    void Handle(const std::string& page);

    QPointer<QWidget> window_;
    bool waitsForWindow_;
    UpdateSource source_;
    CheckedHandler checked_;
    std::atomic<bool> cancel_{false};
    std::thread reader_;
    bool pageRead_ = false;
    bool stopped_ = false;
    bool delivered_ = false;
    bool finished_ = false;
    std::string page_;
};

// Starts the check (see UpdateCheck); it runs as long as the result is kept.
std::unique_ptr<UpdateCheck> CheckForUpdate(QWidget* mainWindow, const UpdateSource& source,
                                            UpdateCheck::CheckedHandler checked = {});

// The running program's own file.
std::string RunningProgramPath();

// Limit of the whole check, from its start to its line and the hint in the log,
// whatever the host sends.
constexpr int VersionCheckLimitMs = 4000;
