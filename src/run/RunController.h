#pragma once

// The start button's handler: drops the links already complained about and the
// blank lines, then files one complaint per remaining link, logging each. The
// controls that would disturb it are disabled while it lasts; it ends early, at its
// next wait, when the program is asked to quit (the window closing).
void RunComplaints();
// A run is in progress (only one can be).
bool RunIsActive();
