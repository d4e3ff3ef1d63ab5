#pragma once

#include <functional>

#include "toolkit/WindowBase.h"

class PushButton : public WindowBase {
public:
    bool Bind(QWidget* parentDialog, int controlId, bool setFont = true);
    void SetClickHandler(std::function<void()> handler) { clickHandler_ = std::move(handler); }

    int OnChildCommand(int code) override;

protected:
    void ReleaseResources() override;

private:
    std::function<void()> clickHandler_;
};
