#pragma once

#include <string>

#include "toolkit/WindowBase.h"

// Window style bits that the view's creators pass (only the scroll bars matter here).
namespace ViewStyle {
constexpr int None = 0;
constexpr int VerticalScroll = 0x00200000;   // WS_VSCROLL
constexpr int HorizontalScroll = 0x00100000; // WS_HSCROLL
constexpr int ClientEdge = 0x00000200;       // WS_EX_CLIENTEDGE
}

// The embedded browser of the main window.
class BrowserView : public WindowBase {
public:
    BrowserView();
    ~BrowserView() override;

    bool Create(QWidget* parent, int x, int y, int width, int height, int style, int exStyle, const std::string& url);
    void Navigate(const std::string& url);
    bool Silent() const { return silent_; }
    void Silent(bool silent) { silent_ = silent; }
    // Closes and deletes the view; a later Create starts afresh.
    void CloseView();

private:
    bool silent_ = false;
};
