#pragma once

#include <QPointer>
#include <QWidget>
#include <array>
#include <memory>
#include <string>

#include "base/Clock.h"
#include "base/DailyLogFile.h"
#include "browser/BrowserView.h"
#include "images/ProofImages.h"
#include "run/RunControl.h"
#include "toolkit/CaretBlink.h"
#include "toolkit/DialogWindow.h"
#include "toolkit/EditBox.h"
#include "toolkit/LinkLabel.h"
#include "toolkit/PictureBox.h"
#include "toolkit/PushButton.h"
#include "update/Signature.h"
#include "update/UpdateCheck.h"

class CaseBook;
class DesktopNotifier;
class FinderWatchRunner;
class FinderWindow;
class WatchKeeper;
class WatchTray;

// The program's long-lived objects, created before any window and released after
// the main window has ended. Members are created in declaration order.
struct Globals {
    // Out of line, where the finder window's whole type is known: a change to it
    // rebuilds only the files that use it.
    Globals();
    ~Globals();
    Globals(const Globals&) = delete;
    Globals& operator=(const Globals&) = delete;

    DialogWindow MainDialog;
    BrowserView MainBrowser;
    RunControl Run; // the run's state and limits, and the upload hand-over (UploadTimer, PendingUploadPath)
    EditBox MyLinkEdit;   // 1008
    EditBox LinkListEdit; // 1009
    EditBox MessageEdit;  // 1014
    EditBox LogEdit;      // 1005
    PushButton HelpButton;  // 1004
    PushButton StartButton; // 1001
    PushButton StopButton;  // 1015
    LinkLabel ComplaintImageLink; // 1003
    LinkLabel SetImagesLink;      // 1011
    LinkLabel OtherProofsLink;    // 1012
    LinkLabel LoginLink;          // 1002
    LinkLabel RetryLink;          // 1016
    LinkLabel FinderLink;         // 1017
    PictureBox ComplaintThumb;
    std::array<PictureBox, 5> SetThumbs;
    std::array<PictureBox, 5> OtherThumbs;
    // ComplaintImagePath, SetImagePaths, OtherProofPaths and their previews.
    ProofImages Images{ComplaintThumb, SetThumbs, OtherThumbs};

    // Stops the caret blinking while nobody uses keyboard or mouse (a run of hours).
    CaretBlinkLimit CaretBlink;

    // The finder's window, once opened; it goes before the main browser does.
    std::unique_ptr<FinderWindow> Finder;
    // The seller's case book (cases.sqlite), open from the main window's start on; the
    // finder and the run write their events to it.
    std::unique_ptr<CaseBook> Cases;
    // The watches (once the book is open): what runs them (the finder), the keeper that
    // runs them when due, the tray and the desktop notifications.
    SystemClock WatchClock;
    std::unique_ptr<FinderWatchRunner> WatchRunner;
    std::unique_ptr<WatchKeeper> Watches;
    std::unique_ptr<DesktopNotifier> Notifier;
    std::unique_ptr<WatchTray> Tray;
    bool TrayStart = false;    // qorvix --tray: the main window stays hidden
    bool QuitFromTray = false; // the tray's 退出: closing asks nothing

    std::string ConfigPath;
    // The log's copy on disk; none until the program's start opens it (tests of the
    // window alone have none).
    std::unique_ptr<DailyLogFile> LogFile;
    QPointer<QWidget> MainWindowHandle;
    std::string UpdatePageText;
    // The start-up version check while it runs beside the window.
    std::unique_ptr<UpdateCheck> VersionCheck;
    // The program file an update replaces; empty: the running program's own.
    std::string ProgramPath;
    // The key an update must be signed with: the build's, unless code of this program
    // (a test) puts another here.
    QByteArray UpdateKey = BuiltInUpdateKey();
};

// The one instance; valid between CreateGlobals and ReleaseGlobals.
Globals& G();
bool GlobalsExist();
void CreateGlobals();
void ReleaseGlobals();
