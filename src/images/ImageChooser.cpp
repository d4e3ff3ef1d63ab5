#include "images/ImageChooser.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include "base/TextCodec.h"
#include "base/TextSplit.h"
#include "toolkit/FilePicker.h"

namespace {
const char* const OneImageTitle = "请选择 1个";
const char* const SeveralImagesTitle = "请选择 2-5个";
// The two single patterns first, as the Windows version has them, then one that
// shows every kind of picture the marketplace takes at once.
const char* const ImageFilter = "*.jpg|*.jpg|*.jpeg|*.jpeg|图片|*.jpg;*.jpeg;*.png";

bool IsFolder(const QString& path)
{
    return !path.isEmpty() && QFileInfo(path).isDir();
}
} // namespace

std::string ImageChooser::StartFolder() const
{
    const QString remembered = ToQt(settings_.LastImageFolder());
    if (IsFolder(remembered))
        return FromQt(QDir::toNativeSeparators(QFileInfo(remembered).absoluteFilePath()));
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (IsFolder(pictures))
        return FromQt(QDir::toNativeSeparators(pictures));
    return FromQt(QDir::toNativeSeparators(QDir::homePath()));
}

std::string ImageChooser::Choose(ImageCount count) const
{
    FilePicker picker;
    const bool one = count == ImageCount::One;
    picker.Configure(one ? OneImageTitle : SeveralImagesTitle, ImageFilter, 1, StartFolder(), "",
                     one ? PickerOption::None : PickerOption::MultiSelect);
    picker.ShowOpen();
    const std::string chosen = picker.GetChosenFiles();
    if (!chosen.empty())
        RememberFolderOf(one ? chosen : SplitCrLf(chosen).front());
    return chosen;
}

void ImageChooser::RememberFolderOf(const std::string& chosenFile) const
{
    const std::string folder = FromQt(QDir::toNativeSeparators(QFileInfo(ToQt(chosenFile)).absolutePath()));
    // Written only when it changes: choosing from the same folder leaves the file alone.
    if (folder != settings_.LastImageFolder())
        settings_.SetLastImageFolder(folder);
}
