#pragma once

class QWidget;

// Compares the maker's latest version with ours and offers a verified replacement.
void CheckForUpdate(QWidget* mainWindow);
