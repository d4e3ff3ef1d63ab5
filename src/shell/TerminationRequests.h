#pragma once

// A termination request from outside (SIGTERM, SIGINT, SIGHUP: a session logging
// out, Ctrl+C in a terminal) closes the main window like its close box does, so
// the settings are saved and the program ends normally.
void WatchTerminationRequests();
