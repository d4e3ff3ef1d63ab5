#pragma once

// The hand-over from the complaint run to the page's file chooser.
//
// The run stores a path in PendingUploadPath, arms UploadTimer with 1 ms and clicks an
// upload button. The chooser opens a few milliseconds after the click, inside whatever
// event loop is running; the timer's ticks look for it, and the first tick that finds
// it answers it with the path. Ticks before that leave the timer armed.

// Tells the browser's pages that a chooser opened while a path is pending is answered
// by the timer; with nothing pending the real file dialog opens for the user.
void ConnectUploadDriver();

// Tick of UploadTimer.
void OnUploadTimer();
// Answers the open chooser with PendingUploadPath and empties it (one file per
// chooser). Without a pending path it disarms the timer and returns at once; while
// no chooser is open yet it returns and lets the timer tick again.
void DriveUploadDialog();

// Delay between taking the path and answering the chooser.
constexpr int ChooserAnswerDelayMs = 50;
