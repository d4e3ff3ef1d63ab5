#include "MainWindowRun.h"

#include <QTimer>
#include <QWidget>

#include "resources/DialogTemplates.h"
#include "shell/Globals.h"
#include "shell/MainWindow.h"
#include "update/UpdateCheck.h"

MainWindowRun RunMainWindow(const std::function<void()>& whileShown, MainWindowReady ready)
{
    MainWindowRun run;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* window = G().MainDialog.GetHandle();
        if (!window || !window->isVisible())
            return;
        if (ready == MainWindowReady::VersionCheckDone && G().VersionCheck && !G().VersionCheck->Finished())
            return;
        poll.stop();
        run.shown = true;
        whileShown();
        if (QWidget* still = G().MainDialog.GetHandle(); still && still->isVisible())
            still->close();
    });
    poll.start(5);
    run.result = G().MainDialog.RunFromTemplate(nullptr, MainDialogTemplateId, OnMainWindowCreated);
    return run;
}
