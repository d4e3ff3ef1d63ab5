#pragma once

// Tick of UploadTimer: answers the page's open file chooser with PendingUploadPath.
void OnUploadTimer();
