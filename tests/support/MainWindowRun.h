#pragma once

#include <functional>

// How a run of the main window ended.
struct MainWindowRun {
    int result = -1;    // what the window's modal loop returned
    bool shown = false; // it showed, and whileShown ran
};

// Runs the program's main window modally, with its real created handler, on the
// globals as they are. whileShown runs inside the window's loop once the window is
// visible (the created handler itself runs events, so the loop's first turn may come
// before that); the window is closed after it, if it is still open.
MainWindowRun RunMainWindow(const std::function<void()>& whileShown);
