#pragma once

#include <string>

class QWidget;

// The button sets of the program's own message boxes.
enum class MessageButtons { Ok, OkCancel };

// A message box that is waited for: modal to its owner window (the program's other
// windows stay usable), or, without one, modal to none. Returns the index of the button
// pressed (0 = OK, 1 = Cancel, also when the box is closed otherwise). A quit request
// closes it (and a box asked for after one never opens).
int ShowMessage(const std::string& text, MessageButtons buttons, const std::string& title = "信息",
                QWidget* owner = nullptr);
