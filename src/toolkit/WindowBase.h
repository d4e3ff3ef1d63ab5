#pragma once

#include <QPointer>
#include <QWidget>
#include <string>

#include "toolkit/HandleMap.h"

class QEvent;

// Notification codes a child control reports to its object (the values of the
// classic control notifications, so log and test output stays recognisable).
namespace Notify {
constexpr int ButtonClicked = 0;      // BN_CLICKED
constexpr int EditChanged = 0x0300;   // EN_CHANGE
constexpr int LinkClicked = -2;       // NM_CLICK
constexpr int LinkReturn = -4;        // NM_RETURN
}

// Ties one toolkit object to one widget. Events of the widget pass through
// HandleMessage first; a non-zero (true) answer keeps them from Qt's own handling.
class WindowBase {
public:
    WindowBase();
    virtual ~WindowBase();
    WindowBase(const WindowBase&) = delete;
    WindowBase& operator=(const WindowBase&) = delete;

    virtual void Destroy();

    // Dispatch of one event of the attached widget; true means handled.
    virtual bool HandleMessage(QWidget* window, QEvent* event);

    // Hooks; 0 lets the event go on.
    virtual int OnChildCommand(int code);
    virtual int OnChildNotify(int code, int linkIndex);
    virtual int OnPaint(QWidget* window);
    virtual int OnSize(int width, int height);
    virtual int OnClose(QWidget* window);
    virtual int OnKeyDown(QWidget* window, int key);

    // Takes ownership of widget, makes it a child of parent at the given place and attaches to it.
    QWidget* CreateChild(QWidget* parent, QWidget* widget, int x, int y, int width, int height, int controlId);
    // Attaches to the control of a dialog built from a template (found by its control id).
    QWidget* AttachToDialogItem(QWidget* parentDialog, int controlId, bool setFont = true);
    void Detach();

    QWidget* GetHandle() const { return window_.data(); }
    bool IsAttached() const { return !window_.isNull(); }
    void Close();
    std::string GetText() const;
    bool SetText(const std::string& text);
    void Redraw();
    int Width() const;
    void Width(int width);
    int Height() const;
    void Height(int height);
    void Enable(bool enabled);

    static int NextChildId();
    static int ControlId(const QWidget* widget);
    static QWidget* FindDialogItem(QWidget* parentDialog, int controlId);
    // The object attached to a widget, or null.
    static WindowBase* FromWindow(const QWidget* widget);

protected:
    // Class-specific clean-up when the object leaves its widget.
    virtual void ReleaseResources();
    // Registers the widget for this object and routes its events here.
    bool RegisterAndSubclass(QWidget* widget);

private:
    QPointer<QWidget> window_;
};

// The widget-to-object registry shared by every window object.
HandleMap& WindowRegistry();
void InitToolkitModule();
