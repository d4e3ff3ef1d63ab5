#include "toolkit/LinkLabel.h"

#include <QLabel>

bool LinkLabel::Bind(QWidget* parentDialog, int controlId, bool setFont)
{
    QWidget* w = AttachToDialogItem(parentDialog, controlId, setFont);
    auto* label = qobject_cast<QLabel*>(w);
    if (!label)
        return w != nullptr;
    // Mouse only: the keyboard never activates the link.
    label->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    label->setOpenExternalLinks(false);
    QObject::connect(label, &QLabel::linkActivated, label, [this] { OnChildNotify(Notify::LinkClicked, 0); });
    return true;
}

int LinkLabel::OnChildNotify(int code, int linkIndex)
{
    if (code == Notify::LinkClicked && clickHandler_) {
        auto handler = clickHandler_;
        handler(linkIndex);
    }
    return 0;
}

void LinkLabel::ReleaseResources()
{
    clickHandler_ = {};
}
