#include "shell/TerminationRequests.h"

#include <QtGlobal>

#ifdef Q_OS_UNIX
#include <QSocketNotifier>
#include <QTimer>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

#include "shell/Globals.h"

namespace {
int signalPipe[2] = {-1, -1};

// Closes the main window once it is up; a request during start-up waits for it.
void CloseMainWindow()
{
    QWidget* window = G().MainWindowHandle;
    if (window && window->isVisible())
        window->close();
    else
        QTimer::singleShot(100, CloseMainWindow);
}

void OnSignal(int)
{
    const char byte = 1;
    // Only async-signal-safe work here: the interface thread reads the pipe.
    [[maybe_unused]] const auto written = ::write(signalPipe[1], &byte, 1);
}
} // namespace

void WatchTerminationRequests()
{
    if (signalPipe[0] >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
        char byte = 0;
        [[maybe_unused]] const auto got = ::read(signalPipe[0], &byte, 1);
        CloseMainWindow();
    });
    struct sigaction action = {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
        sigaction(sig, &action, nullptr);
}
#else
void WatchTerminationRequests() {}
#endif
