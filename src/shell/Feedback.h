#pragma once

#include <string>

class QWidget;

// Message box types (the button sets of the classic message box).
constexpr int MB_OK = 0;
constexpr int MB_OKCANCEL = 1;

// One line at the end of the activity log.
void AppendLog(const std::string& text);
// A modal message box; returns the index of the button pressed (0 = OK, 1 = Cancel).
int ShowMessage(const std::string& text, int type, const std::string& title = "信息", QWidget* owner = nullptr);
