#include "MessageBoxUser.h"

#include <QAbstractButton>
#include <QApplication>
#include <QInputDialog>
#include <QPointer>

#include "TestSupport.h"

namespace {
// Set on a box once a user has taken it, so a tick that runs while onBox runs events
// does not take it again.
const char* const TakenProperty = "messageBoxUserTook";
} // namespace

MessageBoxUser::MessageBoxUser(std::vector<Answer> answers) : answers_(std::move(answers))
{
    QObject::connect(&poll_, &QTimer::timeout, [this] { Look(); });
    poll_.start(10);
}

bool MessageBoxUser::WaitForBoxes(std::size_t n, int limitMs) const
{
    return WaitUntil([&] { return boxes.size() >= n; }, limitMs);
}

void MessageBoxUser::Look()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        QPointer<QMessageBox> box = qobject_cast<QMessageBox*>(w);
        QPointer<QInputDialog> prompt = qobject_cast<QInputDialog*>(w);
        QPointer<QDialog> dialog = box ? static_cast<QDialog*>(box) : prompt ? static_cast<QDialog*>(prompt) : nullptr;
        if (!dialog || !dialog->isVisible() || dialog->property(TakenProperty).toBool())
            continue;
        Box seen;
        seen.title = dialog->windowTitle().toStdString();
        seen.modal = dialog->isModal();
        if (box) {
            seen.text = box->text().toStdString();
            seen.format = box->textFormat();
            for (QAbstractButton* b : box->buttons()) {
                seen.buttons << b->text();
                seen.roles << box->buttonRole(b);
            }
            seen.programs = box->objectName() == QLatin1String("programMessageBox");
        } else {
            seen.text = prompt->labelText().toStdString();
            seen.value = prompt->textValue().toStdString();
        }
        if (handles && !handles(seen))
            continue;
        dialog->setProperty(TakenProperty, true);
        boxes.push_back(seen);
        const Answer answer = next_ < answers_.size() ? answers_[next_++] : Ok;
        if (onBox)
            onBox(seen);
        if (!dialog || !dialog->isVisible())
            return;
        if (answer == Leave) {
            QTimer::singleShot(leaveLimitMs, &leaveLimits_, [this, dialog] {
                if (dialog && dialog->isVisible()) {
                    ++outlived;
                    dialog->done(QDialog::Rejected);
                }
            });
            return;
        }
        if (box) {
            const QMessageBox::ButtonRole wanted = answer == Ok ? QMessageBox::AcceptRole : QMessageBox::RejectRole;
            for (QAbstractButton* b : box->buttons())
                if (box->buttonRole(b) == wanted) {
                    b->click();
                    return;
                }
        }
        if (prompt && answer == Ok && typed)
            prompt->setTextValue(*typed);
        // A prompt, or a box without that button: its own accept or close.
        dialog->done(answer == Ok && prompt ? QDialog::Accepted : QDialog::Rejected);
        return;
    }
}
