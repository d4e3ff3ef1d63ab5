#pragma once

#include <QString>
#include <string>

#include "base/ProgramSettings.h"

class BrowserView;
struct ReportRow;

// What a complaint run needs of the window it runs in. The main window implements
// it; tests of the run give a small host of their own.
class RunHost {
public:
    virtual ~RunHost() = default;

    // The link box, one link per line with CR LF line ends.
    virtual std::string LinkListText() const = 0;
    virtual void SetLinkListText(const std::string& text) = 0;
    // The user's inputs as they are now. The run reads them at the start of each
    // link, so a change made during a run applies from the next link on.
    virtual UserInputs Inputs() const = 0;
    // The window is still reading inputs the user saved (a run started just after
    // start-up): a link waits until this is false before it takes Inputs(). The window
    // says in the log that it is reading, and gives up within its own limit.
    virtual bool InputsPending() { return false; }
    // One line at the end of the activity log.
    virtual void Log(const std::string& line) = 0;
    // The program's own message box (OK only) with this advice; returns when it is closed.
    virtual void Tell(const std::string& text) = 0;
    // Off while a run lasts: the controls that would disturb it.
    virtual void EnableControls(bool enabled) = 0;
    // The browser the run works in.
    virtual BrowserView& Browser() = 0;
    // A page of the marketplace the settings point at.
    virtual std::string ServiceUrl(const std::string& path) const = 0;
    // The window has gone from under the run (it was closed).
    virtual bool WindowGone() const = 0;
    // The run's progress in the window title; empty: the title as it is without a run.
    virtual void ShowProgress(const std::string& text) { (void)text; }
    // The per-user folder for the run's reports and its pending.txt; empty: neither is kept.
    virtual QString DataDirectory() const { return {}; }
    // A link's row has gone into the run's report (reportFile; empty when no report is
    // kept): the seller's records take it from here.
    virtual void LinkReported(const ReportRow& row, const QString& reportFile) { (void)row, (void)reportFile; }
};
