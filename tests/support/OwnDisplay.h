#pragma once

#include <string>
#include <sys/types.h>

// A virtual X server of this process's own (Xvfb, on a display number it picks itself,
// so tests running side by side never share one) with a window manager (openbox) on it:
// windows there are placed, stacked, focused and closed as on a seller's desktop. Both
// end with the object, or with this process however it ends.
class OwnDisplay {
public:
    explicit OwnDisplay(const char* screen = "1366x768x24");
    ~OwnDisplay();
    OwnDisplay(const OwnDisplay&) = delete;
    OwnDisplay& operator=(const OwnDisplay&) = delete;

    // ":N" once the server is up; empty when it could not start (Problem() says why).
    const std::string& Name() const { return name_; }
    // Why there is no display, or no window manager on it; empty when both run.
    const std::string& Problem() const { return problem_; }
    bool Ready() const { return !name_.empty() && problem_.empty(); }

private:
    bool StartServer(const char* screen);
    bool StartWindowManager();

    pid_t server_ = -1;
    pid_t manager_ = -1;
    std::string name_;
    std::string problem_;
};
