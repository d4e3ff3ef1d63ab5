#include "OwnDisplay.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Starts a program with the given extra environment entries; its stdout and stderr go
// nowhere, the descriptor keep (if any) stays open in it. It is killed should this
// process end without ending it.
pid_t Start(std::vector<std::string> argv, const std::vector<std::string>& extraEnv, int keep = -1)
{
    const pid_t parent = getpid();
    const pid_t child = fork();
    if (child != 0)
        return child;
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent)
        _exit(127);
    const int null = open("/dev/null", O_RDWR);
    dup2(null, STDIN_FILENO);
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    for (int fd = 3; fd < 1024; ++fd)
        if (fd != keep)
            close(fd);
    for (const std::string& entry : extraEnv)
        putenv(const_cast<char*>(entry.c_str()));
    std::vector<char*> args;
    for (std::string& a : argv)
        args.push_back(a.data());
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
}

void End(pid_t& pid)
{
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    pid = -1;
}

// Runs a shell command to its end; true when it succeeded, its standard output in out.
bool Output(const std::string& command, std::string& out)
{
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return false;
    char buffer[512];
    out.clear();
    while (std::size_t n = fread(buffer, 1, sizeof buffer, pipe))
        out.append(buffer, n);
    return pclose(pipe) == 0;
}

} // namespace

OwnDisplay::OwnDisplay(const char* screen)
{
    if (StartServer(screen))
        StartWindowManager();
}

OwnDisplay::~OwnDisplay()
{
    End(manager_);
    End(server_);
}

bool OwnDisplay::StartServer(const char* screen)
{
    int fds[2];
    if (pipe(fds) != 0) {
        problem_ = "no pipe for Xvfb";
        return false;
    }
    // -displayfd: the server takes the first free display number and writes it here.
    server_ = Start({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", screen, "-nolisten", "tcp"}, {},
                    fds[1]);
    close(fds[1]);
    std::string number;
    pollfd waiting{fds[0], POLLIN, 0};
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < limit && number.find('\n') == std::string::npos) {
        if (poll(&waiting, 1, 200) <= 0)
            continue;
        char c[32];
        const ssize_t n = read(fds[0], c, sizeof c);
        if (n <= 0)
            break;
        number.append(c, std::size_t(n));
    }
    close(fds[0]);
    if (number.find('\n') == std::string::npos) {
        problem_ = server_ > 0 ? "Xvfb did not start (is the xvfb package installed?)" : "Xvfb could not be run";
        End(server_);
        return false;
    }
    name_ = ":" + number.substr(0, number.find('\n'));
    return true;
}

bool OwnDisplay::StartWindowManager()
{
    manager_ = Start({"openbox", "--sm-disable"}, {"DISPLAY=" + name_});
    // The manager is there once it has claimed the root window's supporting-manager check.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    std::string out;
    while (std::chrono::steady_clock::now() < limit) {
        if (Output("DISPLAY=" + name_ + " xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null", out) &&
            out.find("window id") != std::string::npos)
            return true;
        if (waitpid(manager_, nullptr, WNOHANG) == manager_) {
            manager_ = -1;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    problem_ = "openbox did not start on " + name_ + " (is the openbox package installed?)";
    return false;
}
