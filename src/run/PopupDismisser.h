#pragma once

// While a run lasts, the script boxes (alert, confirm, prompt) and certificate
// warnings that pages raise are closed at once, confirm and prompt as cancelled.
// The program's own message boxes are never touched: only the browser's page
// answers its boxes itself, so nothing polls and no other window is looked at.
void StartDismissingPopups();
void StopDismissingPopups();
bool DismissingPopups();
