#pragma once

// The watches beside the main window: started once the case book is open, their tray and
// notifications, and what closing the main window does while they are on.

// Makes the keeper, its runner (the finder window), the tray and the notifications; once.
void StartWatching();
// The main window is closing: true when it only hides, the watches going on in the tray
// (asked once, the answer kept in cfg.ini).
bool KeepWatchingInTray();
// qorvix --tray: the main window goes to the tray as soon as it is made (it shows as
// usual when the desktop has no tray).
void StartInTray();
// The tray's or the notification's way back to the main window.
void ShowMainWindow();
