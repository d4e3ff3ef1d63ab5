#include <QApplication>
#include <cstdio>
#include <optional>

#include "base/PrivateDirectory.h"
#include "shell/CommandLine.h"
#include "process/LocaleSetup.h"
#include "shell/MainWindow.h"
#include "shell/MainWindowHost.h"
#include "base/FileError.h"
#include "process/SingleInstance.h"
#include "shell/Startup.h"
#include "shell/TerminationRequests.h"
#include "process/Translations.h"
#include "process/WebEngineSetup.h"

int main(int argc, char* argv[])
{
    // Before anything that takes time: a request to end that comes during the start is
    // kept and acted on, instead of killing the process.
    InstallTerminationHandlers();
    if (const std::optional<int> code = HandleCommandLine(argc, argv))
        return *code;
    UseUtf8CharacterType(); // before any thread or child process exists
    PrepareWebEngine();
    // The web engine shares its GL contexts with the widgets; it must be said before the application exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // Outlives the application object: the lock is held until the web engine has let go
    // of the browser profile.
    std::optional<SingleInstance> instance;
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("MorvanePictrel"));
    QApplication::setOrganizationName(QStringLiteral("Morvane"));
    // The menu entry's name: Wayland matches the window to it (X11 uses the class, MorvanePictrel).
    QGuiApplication::setDesktopFileName(QStringLiteral("qorvix"));
    InstallTranslations();
    // The seller's cases, finds, evidence and reports are theirs alone: the data
    // directory is made 0700, or made so when an older version left it open.
    QString problem;
    if (!MakePrivateDirectory(ProgramDataDirectory(), &problem))
        std::fprintf(stderr, "Morvane Pictrel：%s\n", problem.toUtf8().constData());
    // Before anything touches the browser profile or pending.txt.
    instance.emplace(ProgramDataDirectory());
    switch (instance->TryClaim()) {
    case SingleInstance::Claim::Held:
        break;
    case SingleInstance::Claim::HeldByAnother:
        if (instance->AskToRaise(5000)) {
            std::fputs("Morvane Pictrel 已经在运行，已把它的窗口放到最前面\n", stderr);
            return 0;
        }
        std::fputs("Morvane Pictrel 已经在运行（同一个数据目录），但它没有回应\n", stderr);
        return 1;
    case SingleInstance::Claim::CannotWrite: {
        const QString reason = FileErrorReason(instance->WriteError());
        const QString line = MeansNoRoom(reason)
                                 ? QStringLiteral("Morvane Pictrel 不能启动：数据目录所在的磁盘已满（%1）\n")
                                       .arg(ProgramDataDirectory())
                                 : QStringLiteral("Morvane Pictrel 不能启动：数据目录不能写入（%1：%2）\n")
                                       .arg(ProgramDataDirectory(), reason);
        std::fputs(line.toUtf8().constData(), stderr);
        return 1;
    }
    }
    instance->Listen(RaiseMainWindow);
    const int code = RunProgram(StartsInTray(argc, argv));
    instance->StopListening();
    return code;
}
