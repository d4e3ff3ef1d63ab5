#include "toolkit/MessageBox.h"

#include <QEventLoop>
#include <QMessageBox>
#include <QPushButton>

#include "base/EventPump.h"
#include "base/TextCodec.h"

int ShowMessage(const std::string& text, MessageButtons buttons, const std::string& title, QWidget* owner)
{
    // Once the program is ending no box opens, and an open one ends with it: either
    // would hold the way out until someone answered. Both count as closed.
    if (QuitRequested())
        return 1;
    QMessageBox box(owner);
    box.setWindowTitle(ToQt(title));
    box.setText(ToQt(FromCrLf(text)));
    box.setIcon(QMessageBox::NoIcon);
    box.setObjectName(QStringLiteral("programMessageBox"));
    QPushButton* ok = box.addButton(QMessageBox::Ok);
    QPushButton* cancel = buttons == MessageButtons::OkCancel ? box.addButton(QMessageBox::Cancel) : nullptr;
    box.setDefaultButton(ok);
    box.setEscapeButton(cancel ? cancel : ok);
    const QuitListener endsWithProgram([&box] { box.done(QMessageBox::Cancel); });
    if (owner) {
        // Modal to its own window only: the program's other windows go on taking input.
        box.setWindowModality(Qt::WindowModal);
        box.exec();
    } else {
        // A box of no window blocks none; it is waited for all the same.
        QEventLoop loop;
        QObject::connect(&box, &QDialog::finished, &loop, &QEventLoop::quit);
        box.show();
        if (box.isVisible())
            loop.exec(QEventLoop::DialogExec);
    }
    return box.clickedButton() == ok ? 0 : 1;
}
