#pragma once

#include <QPointer>
#include <QString>
#include <string>

#include "toolkit/WindowBase.h"
#include "toolkit/WindowStyle.h"

class BrowserPage;
class QWebEngineProfile;
class QWebEngineView;

// Style bits that the view's creators pass. The scroll-bar bits are accepted and
// ignored: the engine draws its own scroll bars whenever a page overflows.
namespace ViewStyle {
constexpr int None = WindowStyle::None;
constexpr int VerticalScroll = WindowStyle::VerticalScroll;
constexpr int HorizontalScroll = WindowStyle::HorizontalScroll;
constexpr int ClientEdge = WindowExStyle::ClientEdge;
}

// The embedded browser of the main window: a web view with our own page on the one
// persistent browser profile, so a log-in survives restarts of the program.
class BrowserView : public WindowBase {
public:
    BrowserView();
    ~BrowserView() override;

    // Creates the view as a child of parent and, with a url, starts loading it.
    // False (and nothing changes) when this object already has a window.
    bool Create(QWidget* parent, int x, int y, int width = 400, int height = 300, int style = ViewStyle::None,
                int exStyle = ViewStyle::ClientEdge, const std::string& url = {});
    // Loads url in the view (a plain GET); nothing without a view or with an empty url.
    void Navigate(const std::string& url);
    // The Silent property: read, or write (false when there is no view to write to).
    bool Silent() const;
    bool Silent(bool silent);
    // Closes the window: page, view and window are deleted, then the profile lets go
    // of its files (cookies reach the disk). A later Create starts afresh.
    // While the page shows a dialog (a script box, the file chooser), that dialog is
    // closed and the window is hidden at once, but deleted only after the dialog's
    // loop has returned: the engine's call that opened it is still running on the page.
    void CloseView();
    // Closes the window and creates a new one as Create does, on the same profile
    // object: the profile is not let go of in between, so cookies the old page got
    // moments ago (a log-in, not on disk yet) are the new page's. Events run between
    // the two; false when parent has gone meanwhile or Create fails.
    bool Recreate(QWidget* parent, int x, int y, int width, int height, int style, int exStyle,
                  const std::string& url);

    QWebEngineView* View() const;
    BrowserPage* Page() const;

    // Where the profile keeps cookies and cache. Empty selects the user's data
    // directory + "/browser"; tests point it at a temporary directory.
    static void SetProfileDirectory(const QString& directory);
    static QString ProfileDirectory();

protected:
    void ReleaseResources() override;

private:
    void CloseWhenDialogsEnd(QWidget* window);

    QPointer<QWebEngineView> view_;
    QPointer<BrowserPage> page_;
    bool holdsProfile_ = false;
    // A window whose deletion waits for its page's dialogs to end.
    QPointer<QWidget> closing_;
    QPointer<BrowserPage> closingPage_;
};
