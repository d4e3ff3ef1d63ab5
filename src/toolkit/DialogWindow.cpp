#include "toolkit/DialogWindow.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QPalette>

#include "base/EventPump.h"

void ToolkitDialog::reject()
{
    close();
}

int DialogWindow::RunFromTemplate(QWidget* owner, int templateId, CreatedHandler created)
{
    if (IsAttached())
        return 0;
    QDialog* dialog = templateSource_ ? templateSource_(templateId, owner) : nullptr;
    if (!dialog)
        return -1;
    if (created)
        createdHandler_ = std::move(created);
    modal_ = true;
    RegisterAndSubclass(dialog);
    SetBackgroundColour(dialog->palette().color(QPalette::Window));

    if (createdHandler_) {
        createdHandler_(dialog);
        OnSize(dialog->width(), dialog->height());
    }
    int result = endResult_;
    // A quit asked for while the window was being set up ends the program before it shows.
    if (!QuitRequested() && IsAttached()) {
        SetQuitHook([dialog] { dialog->done(0); });
        result = RunUntilDone(dialog);
        SetQuitHook({});
    }
    delete dialog;
    return result;
}

int DialogWindow::RunUntilDone(QDialog* dialog)
{
    // The window's loop stands for the modal one, but the window is shown modeless: a
    // dialog run with exec() and no owner would block every other window of the
    // program (the finder, its choosers), where a modal window without owner blocks none.
    dialog->setWindowModality(Qt::NonModal);
    int result = endResult_;
    bool ended = false;
    QEventLoop loop;
    QObject::connect(dialog, &QDialog::finished, &loop, [&](int code) {
        result = code;
        ended = true;
        loop.quit();
    });
    dialog->show();
    if (!ended) // showing runs events: the window may have ended already
        loop.exec(QEventLoop::DialogExec);
    return result;
}

int DialogWindow::OnClose(QWidget* window)
{
    const int keepOpen = closeHandler_ ? closeHandler_() : 0;
    if (keepOpen != 0)
        return 1;
    if (modal_)
        static_cast<QDialog*>(window)->done(endResult_);
    return 0;
}

int DialogWindow::OnKeyDown(QWidget*, int key)
{
    // The template has no default button, and Escape is no way out either.
    return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape ? 1 : 0;
}

void DialogWindow::Icon(const QIcon& icon)
{
    if (QWidget* w = GetHandle())
        w->setWindowIcon(icon);
}

void DialogWindow::SetBackgroundColour(const QColor& colour)
{
    if (QWidget* w = GetHandle()) {
        QPalette p = w->palette();
        p.setColor(QPalette::Window, colour);
        w->setPalette(p);
    }
}

void DialogWindow::ReleaseResources()
{
    endResult_ = 0;
    modal_ = false;
    createdHandler_ = {};
    closeHandler_ = {};
}
