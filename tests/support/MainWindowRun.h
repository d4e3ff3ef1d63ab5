#pragma once

#include <functional>

// How a run of the main window ended.
struct MainWindowRun {
    int result = -1;    // what the window's modal loop returned
    bool shown = false; // it showed, and whileShown ran
};

// When whileShown may run.
enum class MainWindowReady {
    Shown,           // as soon as the window is visible
    VersionCheckDone // once, besides, the version check has had its say in the log
};

// Runs the program's main window modally, with its real created handler, on the
// globals as they are. whileShown runs inside the window's loop once the window is
// ready (the created handler itself runs events, so the loop's first turn may come
// before that); the window is closed after it, if it is still open.
MainWindowRun RunMainWindow(const std::function<void()>& whileShown, MainWindowReady ready = MainWindowReady::Shown);
