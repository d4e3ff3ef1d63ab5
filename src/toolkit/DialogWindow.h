#pragma once

#include <QColor>
#include <QDialog>
#include <functional>

#include "toolkit/WindowBase.h"

// A top-level window built from a dialog template and run in a loop of its own until it
// ends, as a modal dialog without owner: the program's other windows stay usable.
// Enter and Escape never end it; every close request goes through the close handler.
class DialogWindow : public WindowBase {
public:
    using CreatedHandler = std::function<void(QWidget*)>;
    using CloseHandler = std::function<int()>;
    // Builds the window of a template id (null for an unknown one); the program's
    // templates live above the toolkit and are handed in by whoever owns the window.
    using TemplateSource = std::function<QDialog*(int templateId, QWidget* owner)>;

    void SetTemplateSource(TemplateSource source) { templateSource_ = std::move(source); }

    // Builds the template's window, runs the created handler before it is first
    // shown and then runs it until it ends. Returns the end result, or -1 when no window
    // could be built.
    int RunFromTemplate(QWidget* owner, int templateId, CreatedHandler created = {});
    void SetCloseHandler(CloseHandler handler) { closeHandler_ = std::move(handler); }
    bool HasCloseHandler() const { return static_cast<bool>(closeHandler_); }
    void Icon(const QIcon& icon);
    void SetBackgroundColour(const QColor& colour);

    int OnClose(QWidget* window) override;
    int OnKeyDown(QWidget* window, int key) override;

protected:
    void ReleaseResources() override;

private:
    int RunUntilDone(QDialog* dialog);

    TemplateSource templateSource_;
    CreatedHandler createdHandler_;
    CloseHandler closeHandler_;
    int endResult_ = 0;
    bool modal_ = false;
};

// The dialog class behind DialogWindow: Escape asks to close instead of rejecting.
class ToolkitDialog : public QDialog {
    Q_OBJECT
public:
    using QDialog::QDialog;
    void reject() override;
};
