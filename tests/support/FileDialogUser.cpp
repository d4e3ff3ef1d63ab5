#include "FileDialogUser.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

namespace {
const char* const TakenProperty = "fileDialogUserTook";
} // namespace

FileDialogUser::FileDialogUser(QString directory, QStringList names)
{
    Choose(std::move(directory), std::move(names));
    QObject::connect(&poll_, &QTimer::timeout, [this] { Look(); });
    poll_.start(20);
}

FileDialogUser::FileDialogUser(const QString& file)
    : FileDialogUser(file.isEmpty() ? QString() : QFileInfo(file).absolutePath(),
                     file.isEmpty() ? QStringList() : QStringList{QFileInfo(file).fileName()})
{
}

void FileDialogUser::Choose(QString directory, QStringList names)
{
    directory_ = std::move(directory);
    names_ = std::move(names);
}

void FileDialogUser::Look()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        QPointer<QFileDialog> dialog = qobject_cast<QFileDialog*>(w);
        if (!dialog || !dialog->isVisible() || dialog->property(TakenProperty).toBool())
            continue;
        dialog->setProperty(TakenProperty, true);
        dialogs.push_back({dialog->windowTitle(), dialog->nameFilters(), dialog->selectedNameFilter(),
                           dialog->directory().absolutePath(), dialog->fileMode(), dialog->windowModality()});
        if (onDialog)
            onDialog(*dialog);
        if (!dialog || !dialog->isVisible())
            return;
        if (leave_) {
            QTimer::singleShot(leaveLimitMs, &leaveLimits_, [this, dialog] {
                if (dialog && dialog->isVisible()) {
                    ++outlived;
                    dialog->reject();
                }
            });
            return;
        }
        if (names_.isEmpty()) {
            dialog->reject();
            return;
        }
        dialog->setDirectory(directory_);
        QStringList quoted;
        for (const QString& n : names_)
            quoted << QLatin1Char('"') + n + QLatin1Char('"');
        auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        edit->setText(names_.size() == 1 ? names_.first() : quoted.join(QLatin1Char(' ')));
        // The user's way: the dialog's own Open button.
        auto* buttons = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
        QPushButton* open = buttons ? buttons->button(QDialogButtonBox::Open) : nullptr;
        if (open && open->isEnabled())
            open->click();
        else
            QMetaObject::invokeMethod(dialog, "accept");
        return;
    }
}
