#include "toolkit/FilePicker.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QPointer>

#include "base/EventPump.h"
#include "base/TextCodec.h"

void FilePicker::Configure(const std::string& title, const std::string& filter, int filterIndex,
                           const std::string& initialDirectory, const std::string& defaultExtension,
                           PickerOption options)
{
    title_ = title;
    filterIndex_ = filterIndex;
    initialDirectory_ = initialDirectory;
    defaultExtension_ = defaultExtension;
    options_ = options;
    filters_.clear();
    const QStringList parts = ToQt(filter).split(QLatin1Char('|'));
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString& name = parts[i];
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        // A name that is its own pattern is shown as it is.
        filters_ << (name == patterns ? patterns : name + QStringLiteral(" (") + patterns + QLatin1Char(')'));
    }
}

bool FilePicker::ShowOpen(QWidget* owner, const std::string& initialFile)
{
    return Run(false, owner, initialFile);
}

bool FilePicker::ShowSave(QWidget* owner, const std::string& initialFile)
{
    return Run(true, owner, initialFile);
}

bool FilePicker::Run(bool save, QWidget* owner, const std::string& initialFile)
{
    chosen_.clear();
    // Without an owner the dialog is still placed over the window it was asked from;
    // it stays non-modal, so the window under it keeps working.
    QWidget* parent = owner ? owner : QApplication::activeWindow();
    QPointer<QFileDialog> dialog = new QFileDialog(parent, ToQt(title_), ToQt(initialDirectory_));
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setWindowModality(owner ? Qt::WindowModal : Qt::NonModal);
    dialog->setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    if (save)
        dialog->setFileMode(QFileDialog::AnyFile);
    else if (options_ & PickerOption::MultiSelect)
        dialog->setFileMode(QFileDialog::ExistingFiles); // the only mode that selects several
    else if (options_ & PickerOption::FileMustExist)
        dialog->setFileMode(QFileDialog::ExistingFile);
    else
        dialog->setFileMode(QFileDialog::AnyFile);
    if (!filters_.isEmpty()) {
        dialog->setNameFilters(filters_);
        if (filterIndex_ >= 1 && filterIndex_ <= filters_.size())
            dialog->selectNameFilter(filters_[filterIndex_ - 1]);
    }
    if (!defaultExtension_.empty())
        dialog->setDefaultSuffix(ToQt(defaultExtension_));
    if (!initialFile.empty())
        dialog->selectFile(ToQt(initialFile));

    QEventLoop loop;
    QObject::connect(dialog, &QDialog::finished, &loop, &QEventLoop::quit);
    QObject::connect(dialog, &QObject::destroyed, &loop, &QEventLoop::quit);
    // When the window the dialog sits on ends (the program closing), the dialog ends too.
    if (auto* parentDialog = qobject_cast<QDialog*>(parent))
        QObject::connect(parentDialog, &QDialog::finished, dialog, &QDialog::reject);
    // The program ending closes it, as it closes the program's own boxes.
    const QuitListener endsWithProgram([dialog] {
        if (dialog)
            dialog->reject();
    });
    dialog->show();
    if (dialog && dialog->isVisible())
        loop.exec();

    if (!dialog)
        return false;
    const bool accepted = dialog->result() == QDialog::Accepted;
    if (accepted)
        for (const QString& file : dialog->selectedFiles())
            chosen_ << QDir::toNativeSeparators(file);
    const qsizetype shown = filters_.indexOf(dialog->selectedNameFilter());
    if (shown >= 0)
        filterIndex_ = static_cast<int>(shown) + 1;
    delete dialog.data();
    return accepted && !chosen_.isEmpty();
}

std::string FilePicker::GetChosenFiles() const
{
    if (chosen_.isEmpty())
        return {};
    if (!(options_ & PickerOption::MultiSelect))
        return FromQt(chosen_.first());
    std::string lines;
    for (const QString& file : chosen_)
        lines += FromQt(file) + "\r\n";
    return lines;
}
