#pragma once

#include <functional>

#include "toolkit/WindowBase.h"

// A text with one link. Only a mouse click runs the handler, with the link's index 0.
class LinkLabel : public WindowBase {
public:
    bool Bind(QWidget* parentDialog, int controlId, bool setFont = true);
    void SetClickHandler(std::function<void(int)> handler) { clickHandler_ = std::move(handler); }
    void SetClickHandler(std::function<void()> handler)
    {
        clickHandler_ = [h = std::move(handler)](int) { if (h) h(); };
    }

    int OnChildNotify(int code, int linkIndex) override;

protected:
    void ReleaseResources() override;

private:
    std::function<void(int)> clickHandler_;
};
