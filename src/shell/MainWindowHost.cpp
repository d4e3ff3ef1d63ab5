#include "shell/MainWindowHost.h"

#include <QFileInfo>

#include "base/ActivityLog.h"
#include "base/ItemNumbers.h"
#include "base/ProgramInfo.h"
#include "cases/CaseBook.h"
#include "run/RunReport.h"
#include "browser/BrowserView.h"
#include "shell/Globals.h"
#include "shell/Settings.h"
#include "toolkit/MessageBox.h"

std::string MainWindowHost::LinkListText() const
{
    return G().LinkListEdit.Text();
}

void MainWindowHost::SetLinkListText(const std::string& text)
{
    G().LinkListEdit.Text(text);
}

UserInputs MainWindowHost::Inputs() const
{
    return CurrentInputs();
}

bool MainWindowHost::InputsPending()
{
    return G().Images.HandOverPending();
}

void MainWindowHost::Log(const std::string& line)
{
    AppendLog(line);
}

void MainWindowHost::Tell(const std::string& text)
{
    ShowMessage(text, MessageButtons::Ok, "信息", G().MainWindowHandle);
}

void MainWindowHost::EnableControls(bool enabled)
{
    Globals& g = G();
    g.StartButton.Enable(enabled);
    g.LoginLink.Enable(enabled);
    g.ComplaintImageLink.Enable(enabled);
    g.SetImagesLink.Enable(enabled);
    g.OtherProofsLink.Enable(enabled);
    g.RetryLink.Enable(enabled);
    g.StopButton.Enable(!enabled);
}

BrowserView& MainWindowHost::Browser()
{
    return G().MainBrowser;
}

std::string MainWindowHost::ServiceUrl(const std::string& path) const
{
    return ::ServiceUrl(path);
}

bool MainWindowHost::WindowGone() const
{
    return !G().MainWindowHandle;
}

void MainWindowHost::ShowProgress(const std::string& text)
{
    G().MainDialog.SetText(text.empty() ? std::string(MainWindowTitle) : text);
}

QString MainWindowHost::DataDirectory() const
{
    return ProgramDataDirectory();
}

QString ProgramDataDirectory()
{
    // Beside the browser profile: the per-user data folder (it follows XDG_DATA_HOME).
    return QFileInfo(BrowserView::ProfileDirectory()).path();
}

void MainWindowHost::LinkReported(const ReportRow& row, const QString& reportFile)
{
    CaseBook* book = G().Cases.get();
    if (!book)
        return;
    FilingEvent filing;
    filing.itemNumber = ItemNumberOfLink(row.link);
    filing.link = row.link;
    filing.when = row.started.isValid() ? row.started : QDateTime::currentDateTime();
    filing.result = row.result;
    filing.reason = row.reason;
    filing.reportFile = reportFile;
    book->Filed(filing);
}
