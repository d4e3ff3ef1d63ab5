#pragma once

#include <string>

#include "base/ProgramSettings.h"

// How many pictures a chooser asks for: the complaint image is one, the two lists up to five.
enum class ImageCount { One, Several };

// The file dialog of the three image links. It opens in the folder the last image
// was chosen from (kept in the settings file's "dialogs" section, so the next start
// finds it too), else in the user's Pictures folder, else in the home folder: the
// program's own folder is no place for pictures once it is installed.
class ImageChooser {
public:
    explicit ImageChooser(ProgramSettings settings) : settings_(std::move(settings)) {}

    // Runs the dialog without an owner (the main window stays usable) and returns what
    // it chose, as FilePicker::GetChosenFiles gives it: empty when cancelled. A choice
    // makes its folder the one the next chooser opens in.
    std::string Choose(ImageCount count) const;

    // The folder the next chooser opens in.
    std::string StartFolder() const;

private:
    void RememberFolderOf(const std::string& chosenFile) const;

    ProgramSettings settings_;
};
