#include "toolkit/PushButton.h"

#include <QPushButton>

bool PushButton::Bind(QWidget* parentDialog, int controlId, bool setFont)
{
    QWidget* w = AttachToDialogItem(parentDialog, controlId, setFont);
    auto* button = qobject_cast<QAbstractButton*>(w);
    if (!button)
        return w != nullptr;
    QObject::connect(button, &QAbstractButton::clicked, button, [this] { OnChildCommand(Notify::ButtonClicked); });
    return true;
}

int PushButton::OnChildCommand(int code)
{
    if (code == Notify::ButtonClicked && clickHandler_) {
        // The handler may run for long (a whole run); hold a copy in case it is replaced meanwhile.
        auto handler = clickHandler_;
        handler();
    }
    return 0;
}

void PushButton::ReleaseResources()
{
    clickHandler_ = {};
}
