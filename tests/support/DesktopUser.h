#pragma once

#include <QPoint>
#include <QString>
#include <QStringList>

class QWidget;

// A person at the X display this process shows its windows on: the mouse and the keyboard
// through xdotool (the X server's test input, so every click and key goes through the
// window manager and Qt's own handling as the seller's would), and what the window
// manager says of the windows. Each call returns once the input has been sent; the
// program sees it when its events run.
class DesktopUser {
public:
    // A left click at a point of the widget (its middle when not given).
    bool Click(const QWidget* widget, QPoint at = QPoint(-1, -1));
    bool ClickAt(QPoint global);
    // The close box in the title bar the window manager gives the widget's window.
    bool ClickCloseBox(const QWidget* widget);
    // The left button held down at from, moved to to and let go there.
    bool Drag(QPoint from, QPoint to);
    // The window moved by its title bar, and resized by its frame's lower right corner.
    bool DragTitleBar(const QWidget* widget, QPoint by);
    bool DragCorner(const QWidget* widget, QPoint by);
    // Typed into whatever has the keyboard, character by character (characters the
    // keyboard has: xdotool cannot type Chinese reliably).
    bool Type(const QString& text);
    // Text as an input method gives it (how Chinese is written): committed at once to
    // whatever has the keyboard focus now, as the window manager and the clicks left it.
    bool Commit(const QString& text);
    // Keys as xdotool names them ("Return", "Escape", "alt+F4").
    bool Keys(const QString& keys);

    // The window the window manager has made active, and the one on top of all others
    // (0 when none or the manager does not say).
    static quint64 ActiveWindow();
    static quint64 TopWindow();
    // The X window of the widget's top-level window.
    static quint64 WindowOf(const QWidget* widget);

    // What the last failed call said.
    QString problem;

private:
    bool Run(const QStringList& arguments);
};
