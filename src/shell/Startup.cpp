#include "shell/Startup.h"

#include <QDate>
#include <QDir>

#include "resources/DialogTemplates.h"
#include "shell/Globals.h"
#include "shell/MainWindow.h"
#include "shell/MainWindowHost.h"
#include "shell/TerminationRequests.h"
#include "base/EventPump.h"
#include "base/TextCodec.h"
#include "toolkit/WindowBase.h"

static void InitResources()
{
    Q_INIT_RESOURCE(resources);
}

int StartProgram()
{
    Globals& g = G();
    g.ConfigPath = ConfigPathFor(FromQt(QDir::currentPath()));
    // Asked to end before the window exists: there is nothing to show or save.
    if (QuitRequested())
        return 0;
    g.MainDialog.RunFromTemplate(nullptr, MainDialogTemplateId, OnMainWindowCreated);
    return 0;
}

// The log's copy goes beside the browser profile and the reports; a month of it is kept.
static void OpenLogFile()
{
    auto file = std::make_unique<DailyLogFile>(ProgramDataDirectory() + QStringLiteral("/logs"));
    file->RemoveOldFiles(QDate::currentDate());
    G().LogFile = std::move(file);
}

int RunProgram(bool inTray)
{
    InitResources();
    CreateGlobals();
    G().TrayStart = inTray;
    OpenLogFile();
    InitToolkitModule();
    WatchTerminationRequests();
    const int code = StartProgram();
    ReleaseGlobals();
    return code;
}
