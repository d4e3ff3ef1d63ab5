#pragma once

#include <string>

#include "base/ProgramSettings.h"

// Runs the main window modally from the current directory's settings; 0 when it has ended.
int StartProgram();
// The whole program between QApplication and exit: globals, toolkit, main window; in the
// tray from the start when `inTray`.
int RunProgram(bool inTray = false);
