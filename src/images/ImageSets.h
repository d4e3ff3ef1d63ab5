#pragma once

#include <array>
#include <string>
#include <vector>

// Five slots of image paths; slot k (1-based in the program's wording) is [k - 1].
using ImageSlots = std::array<std::string, 5>;

enum class DecodeMode;

// The first five pieces of a decoded list value, missing ones empty.
ImageSlots SplitImageSlots(const std::string& text);

// The three image sets as the settings file holds them ("tt", "other", "ts_img").
struct SavedImageSets {
    std::string complaint;
    ImageSlots sets;
    ImageSlots others;
};
SavedImageSets ReadSavedImageSets(const std::string& configPath);

class QWidget;

// Creates the eleven 45 x 45 preview boxes of the three sets in the main window.
void CreateProofPreviews(QWidget* window);

// Restores the three image sets from the settings file and previews them.
//
// A worker thread reads the settings file and decodes the pictures; it touches
// neither the globals nor any widget. Its results are handed to the interface
// thread, which alone writes the sets and draws, so the sets need no lock. A set
// the user has chosen meanwhile is kept, and a box wiped by a choice is not drawn
// over. The window is usable at once; closing it stops the worker and waits at
// most for the picture being decoded.
void StartRestoreProofImages();
void StartRestoreProofImages(DecodeMode mode);
// True once the last restore has drawn everything (or when none was started).
bool RestoreFinished();

// Click handlers of the three image links.
void ChooseComplaintImage();
void ChooseSetImages();
void ChooseOtherProofs();
