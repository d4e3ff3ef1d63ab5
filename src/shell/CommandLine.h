#pragma once

#include <optional>

// Answers --version and --help, runs the match command, and rejects every other
// argument, before any application object exists: none needs a display nor the web
// engine. Returns the exit code when the program should end here, nothing when it
// should start.
std::optional<int> HandleCommandLine(int argc, const char* const* argv);
// Whether the program is to start in the tray (--tray).
bool StartsInTray(int argc, const char* const* argv);
