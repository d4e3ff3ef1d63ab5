#pragma once

#include <functional>

#include "toolkit/WindowBase.h"

// A single- or multi-line edit of a dialog. Texts use "\r\n" line ends.
class EditBox : public WindowBase {
public:
    bool Bind(QWidget* parentDialog, int controlId, bool setFont = true);
    std::string Text() const { return GetText(); }
    void Text(const std::string& text) { SetText(text); }
    // Always inserts at the end, whatever the caret or selection.
    void Append(const std::string& text);
    void SetBackgroundColour(const QColor& colour);
    void SetChangeHandler(std::function<void()> handler) { changeHandler_ = std::move(handler); }

    int OnChildCommand(int code) override;

protected:
    void ReleaseResources() override;

private:
    std::function<void()> changeHandler_;
};
